#include "mcp-kit/JSONValue.h"

#include "platform/text/CanonicalEquivalence.h"
#include "platform/text/Utf8.h"
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace mcpkit {

namespace {

constexpr double kTwoTo53 = 9007199254740992.0;
constexpr long long kExponentCap = 1000000000000000000LL;

// ---------------------------------------------------------------- reading

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    JSONValue document() {
        skipWhitespace();
        if (atEnd()) fail("the text is empty");
        JSONValue value = parseValue(0);
        skipWhitespace();
        if (!atEnd()) fail("unexpected text after the JSON value");
        return value;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;

    bool atEnd() const { return pos_ >= text_.size(); }
    unsigned char peek() const { return static_cast<unsigned char>(text_[pos_]); }

    [[noreturn]] void fail(const std::string& reason) const {
        throw JSONError("JSON text is not valid at byte " + std::to_string(pos_) + ": " + reason);
    }

    void skipWhitespace() {
        while (!atEnd()) {
            const unsigned char c = peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++pos_;
        }
    }

    void expectLiteral(std::string_view literal) {
        if (text_.substr(pos_, literal.size()) != literal) fail("unknown literal");
        pos_ += literal.size();
    }

    JSONValue parseValue(std::size_t depth) {
        if (atEnd()) fail("a value is missing");
        switch (peek()) {
            case 'n': expectLiteral("null"); return JSONValue();
            case 't': expectLiteral("true"); return JSONValue(true);
            case 'f': expectLiteral("false"); return JSONValue(false);
            case '"': return JSONValue(parseString());
            case '[': return parseArray(depth + 1);
            case '{': return parseObject(depth + 1);
            default:
                if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return JSONValue(parseNumber());
                fail("unexpected character");
        }
    }

    void checkDepth(std::size_t depth) const {
        if (depth > JSONValue::maximumDepth)
            fail("nesting deeper than " + std::to_string(JSONValue::maximumDepth) + " levels");
    }

    JSONValue parseArray(std::size_t depth) {
        checkDepth(depth);
        ++pos_;  // [
        JSONValue::Array elements;
        skipWhitespace();
        if (!atEnd() && peek() == ']') {
            ++pos_;
            return JSONValue(std::move(elements));
        }
        for (;;) {
            skipWhitespace();
            elements.push_back(parseValue(depth));
            skipWhitespace();
            if (atEnd()) fail("an array is not closed");
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == ']') {
                ++pos_;
                return JSONValue(std::move(elements));
            }
            fail("expected ',' or ']' in an array");
        }
    }

    JSONValue parseObject(std::size_t depth) {
        checkDepth(depth);
        ++pos_;  // {
        JSONValue::Object members;
        skipWhitespace();
        if (!atEnd() && peek() == '}') {
            ++pos_;
            return JSONValue(std::move(members));
        }
        for (;;) {
            skipWhitespace();
            if (atEnd() || peek() != '"') fail("expected a member name in an object");
            std::string key = parseString();
            skipWhitespace();
            if (atEnd() || peek() != ':') fail("expected ':' after a member name");
            ++pos_;
            skipWhitespace();
            JSONValue value = parseValue(depth);
            members.insert_or_assign(std::move(key), std::move(value));  // a repeated key: later wins
            skipWhitespace();
            if (atEnd()) fail("an object is not closed");
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == '}') {
                ++pos_;
                return JSONValue(std::move(members));
            }
            fail("expected ',' or '}' in an object");
        }
    }

    unsigned hexDigit() {
        if (atEnd()) fail("a \\u escape is cut short");
        const unsigned char c = peek();
        ++pos_;
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        --pos_;
        fail("a \\u escape needs four hexadecimal digits");
    }

    unsigned hex4() {
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 4) | hexDigit();
        return v;
    }

    std::string parseString() {
        ++pos_;  // opening quote
        std::string out;
        for (;;) {
            if (atEnd()) fail("a string is not closed");
            const unsigned char c = peek();
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c < 0x20) fail("a control character must be escaped in a string");
            if (c == '\\') {
                ++pos_;
                if (atEnd()) fail("a string is not closed");
                const unsigned char e = peek();
                ++pos_;
                switch (e) {
                    case '"': out.push_back('"'); break;
                    case '\\': out.push_back('\\'); break;
                    case '/': out.push_back('/'); break;
                    case 'b': out.push_back('\b'); break;
                    case 'f': out.push_back('\f'); break;
                    case 'n': out.push_back('\n'); break;
                    case 'r': out.push_back('\r'); break;
                    case 't': out.push_back('\t'); break;
                    case 'u': {
                        std::uint32_t cp = hex4();
                        if (cp >= 0xDC00 && cp <= 0xDFFF) fail("a low surrogate without a high one");
                        if (cp >= 0xD800 && cp <= 0xDBFF) {
                            if (text_.substr(pos_, 2) != "\\u") fail("a high surrogate without a low one");
                            pos_ += 2;
                            const std::uint32_t low = hex4();
                            if (low < 0xDC00 || low > 0xDFFF) fail("a high surrogate without a low one");
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        }
                        platform::text::utf8::append(out, cp);
                        break;
                    }
                    default: --pos_; fail("unknown escape in a string");
                }
                continue;
            }
            if (c < 0x80) {
                out.push_back(static_cast<char>(c));
                ++pos_;
                continue;
            }
            const auto decoded = platform::text::utf8::decode(text_, pos_);
            if (!decoded.valid) fail("the text is not valid UTF-8");
            out.append(text_.substr(pos_, decoded.length));
            pos_ += decoded.length;
        }
    }

    double parseNumber() {
        const std::size_t start = pos_;
        const auto digits = [&] {
            const std::size_t from = pos_;
            while (!atEnd() && peek() >= '0' && peek() <= '9') ++pos_;
            return pos_ - from;
        };
        bool negative = false;
        if (peek() == '-') {
            negative = true;
            ++pos_;
        }
        if (atEnd() || peek() < '0' || peek() > '9') fail("a number needs digits");
        const std::size_t intStart = pos_;
        if (peek() == '0') {
            ++pos_;
            if (!atEnd() && peek() >= '0' && peek() <= '9') fail("a number may not have leading zeros");
        } else {
            digits();
        }
        const std::size_t intEnd = pos_;
        std::size_t fracStart = pos_, fracEnd = pos_;
        if (!atEnd() && peek() == '.') {
            ++pos_;
            fracStart = pos_;
            if (digits() == 0) fail("a number needs digits after '.'");
            fracEnd = pos_;
        }
        long long exponent = 0;
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            ++pos_;
            bool expNegative = false;
            if (!atEnd() && (peek() == '+' || peek() == '-')) {
                expNegative = peek() == '-';
                ++pos_;
            }
            const std::size_t expStart = pos_;
            if (digits() == 0) fail("a number needs digits in its exponent");
            // Saturated far beyond any digit count a text can hold, so that the magnitude below
            // stays exact however long the digit runs are (a million zeros and e1000400 is 1e399).
            for (std::size_t i = expStart; i < pos_; ++i) {
                // Saturate before the step could leave the range of long long.
                if (exponent >= kExponentCap / 10) {
                    exponent = kExponentCap;
                    continue;
                }
                exponent = exponent * 10 + (text_[i] - '0');
            }
            if (expNegative) exponent = -exponent;
        }
        double value = 0;
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        if (ec == std::errc::result_out_of_range) {
            // Tell underflow from overflow by the decimal magnitude m (the value lies in
            // [10^(m-1), 10^m)): beyond the range of a double is refused; a value too small for
            // even the smallest subnormal reads as zero of its sign, as strtod gives it.
            long long magnitude = std::numeric_limits<long long>::min();
            for (std::size_t i = intStart; i < intEnd; ++i)
                if (text_[i] != '0') {
                    magnitude = static_cast<long long>(intEnd - i);
                    break;
                }
            if (magnitude == std::numeric_limits<long long>::min())
                for (std::size_t i = fracStart; i < fracEnd; ++i)
                    if (text_[i] != '0') {
                        magnitude = -static_cast<long long>(i - fracStart);
                        break;
                    }
            if (magnitude == std::numeric_limits<long long>::min() || magnitude + exponent <= 0)
                return negative ? -0.0 : 0.0;
            pos_ = start;
            fail("a number is outside the range of a double");
        }
        if (ec != std::errc() || ptr != last) {
            pos_ = start;
            fail("a number could not be read");
        }
        return value;
    }
};

// ---------------------------------------------------------------- writing

void writeNumber(std::string& out, double v) {
    if (!std::isfinite(v)) throw JSONError("JSON cannot hold a number that is NaN or infinite");
    char buffer[64];
    std::to_chars_result result;
    if (std::trunc(v) == v && std::fabs(v) < kTwoTo53)
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(v));
    else
        result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, result.ptr);
}

// Writes text as a JSON string; byte sequences that are not UTF-8 become U+FFFD so that
// the output always is valid JSON.
void writeString(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        // Plain printable ASCII goes out as one run: most text is nothing else.
        std::size_t plain = i;
        while (plain < s.size()) {
            const unsigned char p = static_cast<unsigned char>(s[plain]);
            if (p < 0x20 || p >= 0x80 || p == '"' || p == '\\') break;
            ++plain;
        }
        if (plain != i) {
            out.append(s.data() + i, plain - i);
            i = plain;
            if (i == s.size()) break;
        }
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20) {
                        out += "\\u00";
                        out.push_back(kHex[c >> 4]);
                        out.push_back(kHex[c & 0xF]);
                    } else {
                        out.push_back(static_cast<char>(c));
                    }
            }
            ++i;
            continue;
        }
        const auto decoded = platform::text::utf8::decode(s, i);
        if (decoded.valid) out.append(s.substr(i, decoded.length));
        else out += "\xEF\xBF\xBD";
        i += decoded.length;
    }
    out.push_back('"');
}

void writeValue(std::string& out, const JSONValue& value) {
    switch (value.kind()) {
        case JSONValue::Kind::null: out += "null"; break;
        case JSONValue::Kind::boolean: out += *value.boolValue() ? "true" : "false"; break;
        case JSONValue::Kind::number: writeNumber(out, *value.doubleValue()); break;
        case JSONValue::Kind::string: writeString(out, *value.stringValue()); break;
        case JSONValue::Kind::array: {
            out.push_back('[');
            bool first = true;
            for (const JSONValue& element : *value.arrayValue()) {
                if (!first) out.push_back(',');
                first = false;
                writeValue(out, element);
            }
            out.push_back(']');
            break;
        }
        case JSONValue::Kind::object: {
            // std::map keeps keys in ascending byte order: the sorted, deterministic form.
            out.push_back('{');
            bool first = true;
            for (const auto& [key, member] : *value.objectValue()) {
                if (!first) out.push_back(',');
                first = false;
                writeString(out, key);
                out.push_back(':');
                writeValue(out, member);
            }
            out.push_back('}');
            break;
        }
    }
}

std::size_t combine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

bool hasNonAsciiKey(const JSONValue::Object& members) {
    for (const auto& entry : members)
        for (char c : entry.first)
            if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// Members ordered by the decomposition of their keys, so that objects whose keys are
// canonically equivalent but spelled apart line up member by member.
std::vector<std::pair<std::u32string, const JSONValue*>> canonicalMembers(const JSONValue::Object& members) {
    std::vector<std::pair<std::u32string, const JSONValue*>> out;
    out.reserve(members.size());
    for (const auto& [key, value] : members) out.emplace_back(platform::text::canonicalDecomposition(key), &value);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

bool objectsEqual(const JSONValue::Object& a, const JSONValue::Object& b) {
    if (&a == &b) return true;
    // Keys spelled byte for byte alike are the common case. Keys that differ can still be
    // equivalent only when one of them is not ASCII (the Kelvin sign is equivalent to "K").
    if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin())) return true;
    if (!hasNonAsciiKey(a) && !hasNonAsciiKey(b)) return false;
    const auto left = canonicalMembers(a), right = canonicalMembers(b);
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (left[i].first != right[i].first || !(*left[i].second == *right[i].second)) return false;
    return true;
}

}  // namespace

JSONValue::JSONValue(Array elements) : storage_(std::make_shared<const Array>(std::move(elements))) {}

JSONValue::JSONValue(Object members) : storage_(std::make_shared<const Object>(std::move(members))) {}

JSONValue JSONValue::object(std::initializer_list<std::pair<std::string, JSONValue>> members) {
    Object object;
    for (const auto& [key, value] : members) object.insert_or_assign(key, value);
    return JSONValue(std::move(object));
}

JSONValue JSONValue::object(const Members& members) {
    Object object;
    for (const auto& [key, value] : members) object.insert_or_assign(key, value);
    return JSONValue(std::move(object));
}

JSONValue JSONValue::array(std::initializer_list<JSONValue> elements) { return JSONValue(Array(elements)); }

const JSONValue* JSONValue::operator[](std::string_view key) const noexcept {
    const Object* members = objectValue();
    if (members == nullptr) return nullptr;
    const auto it = members->find(key);
    return it == members->end() ? nullptr : &it->second;
}

const std::string* JSONValue::stringValue() const noexcept { return std::get_if<std::string>(&storage_); }

std::optional<double> JSONValue::doubleValue() const noexcept {
    if (const double* v = std::get_if<double>(&storage_)) return *v;
    return std::nullopt;
}

std::optional<std::int64_t> JSONValue::intValue() const noexcept {
    const double* v = std::get_if<double>(&storage_);
    if (v == nullptr || !std::isfinite(*v) || std::trunc(*v) != *v || std::fabs(*v) >= kTwoTo53)
        return std::nullopt;
    return static_cast<std::int64_t>(*v);
}

std::optional<bool> JSONValue::boolValue() const noexcept {
    if (const bool* v = std::get_if<bool>(&storage_)) return *v;
    return std::nullopt;
}

const JSONValue::Array* JSONValue::arrayValue() const noexcept {
    const auto* p = std::get_if<std::shared_ptr<const Array>>(&storage_);
    return p ? p->get() : nullptr;
}

const JSONValue::Object* JSONValue::objectValue() const noexcept {
    const auto* p = std::get_if<std::shared_ptr<const Object>>(&storage_);
    return p ? p->get() : nullptr;
}

const std::string* JSONValue::stringMember(std::string_view key) const noexcept {
    const JSONValue* member = (*this)[key];
    return member ? member->stringValue() : nullptr;
}

JSONValue JSONValue::decode(std::string_view bytes) { return Parser(bytes).document(); }

std::string JSONValue::encodedData() const {
    std::string out;
    writeValue(out, *this);
    return out;
}

std::string JSONValue::encodedString() const noexcept {
    try {
        return encodedData();
    } catch (...) {
        return "null";
    }
}

bool operator==(const JSONValue& a, const JSONValue& b) noexcept {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case JSONValue::Kind::null: return true;
        case JSONValue::Kind::boolean: return *a.boolValue() == *b.boolValue();
        case JSONValue::Kind::number: return *a.doubleValue() == *b.doubleValue();
        // Texts compare by canonical equivalence: precomposed "é" equals "e" + U+0301.
        case JSONValue::Kind::string:
            return platform::text::canonicallyEquivalent(*a.stringValue(), *b.stringValue());
        case JSONValue::Kind::array: return *a.arrayValue() == *b.arrayValue();
        case JSONValue::Kind::object: return objectsEqual(*a.objectValue(), *b.objectValue());
    }
    return false;
}

std::size_t JSONValue::hash() const noexcept {
    std::size_t seed = static_cast<std::size_t>(kind());
    switch (kind()) {
        case Kind::null: break;
        case Kind::boolean: seed = combine(seed, *boolValue() ? 1 : 0); break;
        case Kind::number: {
            double v = *doubleValue();
            if (v == 0) v = 0;  // -0 hashes as +0
            seed = combine(seed, std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(v)));
            break;
        }
        case Kind::string: seed = combine(seed, platform::text::canonicalHash(*stringValue())); break;
        case Kind::array: {
            const Array& elements = *arrayValue();
            seed = combine(seed, elements.size());
            for (const JSONValue& element : elements) seed = combine(seed, element.hash());
            break;
        }
        case Kind::object: {
            std::size_t members = 0;
            for (const auto& [key, value] : *objectValue())
                members ^= combine(platform::text::canonicalHash(key), value.hash());
            seed = combine(seed, members);
            break;
        }
    }
    return seed;
}

}  // namespace mcpkit
