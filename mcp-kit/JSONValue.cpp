#include "mcp-kit/JSONValue.h"

#include "mcp-kit/JSONTextRuns.h"
#include "platform/text/CanonicalEquivalence.h"
#include "platform/text/Utf8.h"
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>
#include <vector>

namespace mcpkit {

namespace {

constexpr double kTwoTo53 = 9007199254740992.0;
constexpr long long kExponentCap = 1000000000000000000LL;

// ---------------------------------------------------------------- reading

class Parser {
public:
    explicit Parser(std::string_view text, std::size_t* loneSurrogates = nullptr, bool hugeAsInfinity = false)
        : text_(text), loneSurrogates_(loneSurrogates), hugeAsInfinity_(hugeAsInfinity) {}
    // `knownText` is the text `known` is written as; only an array or object is ever taken.
    Parser(std::string_view text, const JSONValue& known, std::string_view knownText) : text_(text) {
        const char open = known.isArray() ? '[' : known.isObject() ? '{' : '\0';
        if (open != '\0' && !knownText.empty() && knownText.front() == open) {
            known_ = &known;
            knownText_ = knownText;
        }
    }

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
    // Elements of the arrays being read, innermost last: each array is then built at its
    // final size in one allocation.
    std::vector<JSONValue> elements_;
    const JSONValue* known_ = nullptr;
    std::string_view knownText_;
    std::optional<std::size_t> knownLevels_;  // nesting of known_, counted when first needed
    std::size_t* loneSurrogates_ = nullptr;   // counts them instead of failing, when set
    bool hugeAsInfinity_ = false;             // a number past a double's range reads as infinity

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
            case '[':
                if (known_ != nullptr && takesKnown(depth)) return *known_;
                return parseArray(depth + 1);
            case '{':
                if (known_ != nullptr && takesKnown(depth)) return *known_;
                return parseObject(depth + 1);
            default:
                if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return JSONValue(parseNumber());
                fail("unexpected character");
        }
    }

    // Whether the value at pos_ (read at `depth`) is the known one, moving past it when it is. A
    // known value that would nest too deep here is left to the reading, which reports it.
    bool takesKnown(std::size_t depth) {
        const std::size_t size = knownText_.size();
        if (text_[pos_] != knownText_.front() || text_.size() - pos_ < size ||
            std::memcmp(text_.data() + pos_, knownText_.data(), size) != 0)
            return false;
        if (!knownLevels_) knownLevels_ = nestingLevels(*known_, JSONValue::maximumDepth + 1);
        if (depth + *knownLevels_ > JSONValue::maximumDepth) return false;
        pos_ += size;
        return true;
    }

    // Levels of arrays and objects in the value, counted up to `limit`.
    static std::size_t nestingLevels(const JSONValue& value, std::size_t limit) {
        if (limit == 0) return 0;
        std::size_t inner = 0;
        if (const JSONValue::Array* elements = value.arrayValue()) {
            for (const JSONValue& element : *elements)
                if (inner < limit - 1) inner = std::max(inner, nestingLevels(element, limit - 1));
        } else if (const JSONValue::Object* members = value.objectValue()) {
            for (const auto& entry : *members)
                if (inner < limit - 1) inner = std::max(inner, nestingLevels(entry.second, limit - 1));
        } else {
            return 0;
        }
        return 1 + inner;
    }

    void checkDepth(std::size_t depth) const {
        if (depth > JSONValue::maximumDepth)
            throw JSONTooDeep("JSON text is not valid at byte " + std::to_string(pos_) + ": nesting deeper than " +
                              std::to_string(JSONValue::maximumDepth) + " levels");
    }

    JSONValue parseArray(std::size_t depth) {
        checkDepth(depth);
        ++pos_;  // [
        skipWhitespace();
        if (!atEnd() && peek() == ']') {
            ++pos_;
            return JSONValue(JSONValue::Array());
        }
        const std::size_t first = elements_.size();
        for (;;) {
            skipWhitespace();
            elements_.push_back(parseValue(depth));
            skipWhitespace();
            if (atEnd()) fail("an array is not closed");
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == ']') {
                ++pos_;
                const auto from = elements_.begin() + static_cast<std::ptrdiff_t>(first);
                JSONValue::Array elements(std::make_move_iterator(from), std::make_move_iterator(elements_.end()));
                elements_.erase(from, elements_.end());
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
            // Keys mostly come sorted (as this writer writes them): the hint then places each
            // at the end with one comparison. A key already there is left alone by try_emplace,
            // and a repeated key keeps the later value.
            const std::size_t before = members.size();
            const auto at = members.try_emplace(members.end(), std::move(key), std::move(value));
            if (members.size() == before) at->second = std::move(value);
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
        const char* const begin = text_.data() + pos_;
        const std::size_t plain = jsontext::plainRunLength(begin, text_.data() + text_.size());
        // Most strings hold nothing but plain text: one copy of the bytes between the quotes.
        if (pos_ + plain < text_.size() && text_[pos_ + plain] == '"') {
            pos_ += plain + 1;
            return std::string(begin, plain);
        }
        return parseRestOfString(plain);
    }

    // The string from its first byte that is not plain text on, the plain run before it given.
    std::string parseRestOfString(std::size_t plain) {
        const char* const begin = text_.data();
        const char* const end = begin + text_.size();
        const char* p = begin + pos_;
        jsontext::Output out(2 * plain + 64);
        char* w = out.start();
        std::memcpy(w, p, plain);
        w += plain;
        p += plain;
        for (;;) {
            const char* const stop = jsontext::pieceEnd(p, end);
            // Reading escapes never lengthens the text; the margin covers the stores ahead and
            // an escape or a character that starts in the piece and ends past it.
            w = out.room(w, static_cast<std::size_t>(stop - p) + 32);
            while (p < stop) {
                w = jsontext::copyPlainRun(w, p, stop);
                if (p == stop) break;
                const unsigned char c = static_cast<unsigned char>(*p);
                if (c == '"') {
                    pos_ = static_cast<std::size_t>(p + 1 - begin);
                    return std::move(out).take(w);
                }
                if (c < 0x20) failAt(p, "a control character must be escaped in a string");
                if (c == '\\') {
                    pos_ = static_cast<std::size_t>(p + 1 - begin);
                    w = readEscape(w);
                    p = begin + pos_;
                    continue;
                }
                // A run of multi-byte characters, each checked, copied in one piece.
                const char* run = p;
                while (run < stop && static_cast<unsigned char>(*run) >= 0x80) {
                    const auto decoded = platform::text::utf8::decode(text_, static_cast<std::size_t>(run - begin));
                    if (!decoded.valid) failAt(run, "the text is not valid UTF-8");
                    run += decoded.length;
                }
                std::memcpy(w, p, static_cast<std::size_t>(run - p));
                w += run - p;
                p = run;
            }
            if (p == end) failAt(p, "a string is not closed");
        }
    }

    [[noreturn]] void failAt(const char* at, const char* reason) {
        pos_ = static_cast<std::size_t>(at - text_.data());
        fail(reason);
    }

    // The escape whose backslash is just before pos_, written at `w`; returns the end of what
    // it wrote (at most 4 bytes).
    char* readEscape(char* w) {
        if (atEnd()) fail("a string is not closed");
        const unsigned char e = peek();
        ++pos_;
        switch (e) {
            case '"': *w++ = '"'; break;
            case '\\': *w++ = '\\'; break;
            case '/': *w++ = '/'; break;
            case 'b': *w++ = '\b'; break;
            case 'f': *w++ = '\f'; break;
            case 'n': *w++ = '\n'; break;
            case 'r': *w++ = '\r'; break;
            case 't': *w++ = '\t'; break;
            case 'u': {
                std::uint32_t cp = hex4();
                if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    cp = loneSurrogate("a low surrogate without a high one");
                } else if (cp >= 0xD800 && cp <= 0xDBFF) {
                    const std::size_t after = pos_;
                    std::uint32_t low = 0;
                    if (text_.substr(pos_, 2) == "\\u") {
                        pos_ += 2;
                        low = hex4();
                    }
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        cp = loneSurrogate("a high surrogate without a low one");
                        pos_ = after;  // what follows is read on its own
                    }
                }
                w = putScalar(w, cp);
                break;
            }
            default: --pos_; fail("unknown escape in a string");
        }
        return w;
    }

    // U+FFFD for an escaped surrogate that has no pair, when the reader counts them; else the failure.
    std::uint32_t loneSurrogate(const char* reason) {
        if (!loneSurrogates_) fail(reason);
        ++*loneSurrogates_;
        return 0xFFFD;
    }

    // A scalar value that the escapes gave (never a surrogate, at most U+10FFFF) as UTF-8.
    static char* putScalar(char* w, std::uint32_t cp) noexcept {
        if (cp < 0x80) {
            *w++ = static_cast<char>(cp);
        } else if (cp < 0x800) {
            *w++ = static_cast<char>(0xC0 | (cp >> 6));
            *w++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *w++ = static_cast<char>(0xE0 | (cp >> 12));
            *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *w++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *w++ = static_cast<char>(0xF0 | (cp >> 18));
            *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *w++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
        return w;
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
            if (hugeAsInfinity_)
                return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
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

// The text being written and where it has got to.
struct Writer {
    jsontext::Output out{128};
    char* at = out.start();
    const void* known = nullptr;  // the array or object whose text is `knownText`
    std::string_view knownText;
    // Where the known text stands in the written text, when it is handed over beside it rather
    // than copied in (nullptr: copied in).
    std::vector<std::size_t>* knownAt = nullptr;

    void putKnown() {
        if (knownAt != nullptr) knownAt->push_back(static_cast<std::size_t>(at - out.start()));
        else put(knownText.data(), knownText.size());
    }
    void put(char c) {
        at = out.room(at, 1);
        *at++ = c;
    }
    void put(const char* text, std::size_t count) {
        at = out.room(at, count);
        std::memcpy(at, text, count);
        at += count;
    }
};

void writeNumber(Writer& writer, double v) {
    if (!std::isfinite(v)) throw JSONError("JSON cannot hold a number that is NaN or infinite");
    // The longest shortest form of a double has 24 characters.
    constexpr std::size_t kLongest = 32;
    char* const first = writer.out.room(writer.at, kLongest);
    std::to_chars_result result;
    if (std::trunc(v) == v && std::fabs(v) < kTwoTo53)
        result = std::to_chars(first, first + kLongest, static_cast<std::int64_t>(v));
    else
        result = std::to_chars(first, first + kLongest, v);
    writer.at = result.ptr;
}

// What a byte below 0x80 that ends a plain run is written as; padded to eight bytes so that
// it is stored in one piece.
struct Escape {
    char text[8];
    std::size_t length;
};

constexpr std::array<Escape, 0x80> kEscapes = [] {
    constexpr char kHex[] = "0123456789abcdef";
    std::array<Escape, 0x80> table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = {{'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF], 0, 0}, 6};
    const auto shortForm = [&](unsigned char c, char letter) { table[c] = {{'\\', letter, 0, 0, 0, 0, 0, 0}, 2}; };
    shortForm('"', '"');
    shortForm('\\', '\\');
    shortForm('\b', 'b');
    shortForm('\f', 'f');
    shortForm('\n', 'n');
    shortForm('\r', 'r');
    shortForm('\t', 't');
    return table;
}();

// Writes text as a JSON string; byte sequences that are not UTF-8 become U+FFFD so that
// the output always is valid JSON.
void writeString(Writer& writer, std::string_view s) {
    const char* p = s.data();
    const char* const end = p + s.size();
    char* w = writer.out.room(writer.at, 1);
    *w++ = '"';
    while (p != end) {
        const char* const stop = jsontext::pieceEnd(p, end);
        // The worst case: six bytes for each (a control byte), the stores ahead, and a
        // character that starts in the piece and ends past it.
        w = writer.out.room(w, 6 * static_cast<std::size_t>(stop - p) + 16);
        while (p < stop) {
            // Plain printable ASCII goes out a word at a time: most text is nothing else. The
            // escapes in a word are written one after another from the word itself, each
            // followed by a store of the rest of it; a multi-byte character ends the word.
            while (stop - p >= 8) {
                const std::uint64_t word = jsontext::loadWord(p);
                std::uint64_t marks = jsontext::exactRunEnds(word);
                std::memcpy(w, p, 8);
                if (marks == 0) {
                    p += 8;
                    w += 8;
                    continue;
                }
                std::size_t done = 0;  // bytes of the word written
                unsigned c = 0;
                do {
                    const auto at = static_cast<std::size_t>(std::countr_zero(marks) / 8);
                    c = static_cast<unsigned>(word >> (8 * at)) & 0xFF;
                    w += at - done;
                    done = at;
                    if (c >= 0x80) break;
                    const Escape& escape = kEscapes[c];
                    std::memcpy(w, escape.text, sizeof escape.text);
                    w += escape.length;
                    ++done;
                    marks &= marks - 1;
                    if (done < 8) jsontext::storeWord(w, word >> (8 * done));
                } while (marks != 0);
                if (c >= 0x80) {
                    p += done;
                    break;
                }
                w += 8 - done;
                p += 8;
            }
            if (p == stop) break;
            if (static_cast<unsigned char>(*p) < 0x80) {
                // Fewer than eight bytes are left in the piece.
                w = jsontext::copyPlainRun(w, p, stop);
                if (p == stop) break;
                const unsigned char c = static_cast<unsigned char>(*p);
                if (c < 0x80) {
                    const Escape& escape = kEscapes[c];
                    std::memcpy(w, escape.text, sizeof escape.text);
                    w += escape.length;
                    ++p;
                    continue;
                }
            }
            // A run of valid multi-byte characters is copied in one piece.
            const char* run = p;
            std::size_t badLength = 0;
            while (run < stop && static_cast<unsigned char>(*run) >= 0x80) {
                const auto decoded = platform::text::utf8::decode(s, static_cast<std::size_t>(run - s.data()));
                if (!decoded.valid) {
                    badLength = decoded.length;
                    break;
                }
                run += decoded.length;
            }
            std::memcpy(w, p, static_cast<std::size_t>(run - p));
            w += run - p;
            if (badLength != 0) {
                std::memcpy(w, "\xEF\xBF\xBD", 3);
                w += 3;
                run += badLength;
            }
            p = run;
        }
    }
    w = writer.out.room(w, 1);
    *w++ = '"';
    writer.at = w;
}

void writeValue(Writer& writer, const JSONValue& value) {
    switch (value.kind()) {
        case JSONValue::Kind::null: writer.put("null", 4); break;
        case JSONValue::Kind::boolean:
            if (*value.boolValue()) writer.put("true", 4);
            else writer.put("false", 5);
            break;
        case JSONValue::Kind::number: writeNumber(writer, *value.doubleValue()); break;
        case JSONValue::Kind::string: writeString(writer, *value.stringValue()); break;
        case JSONValue::Kind::array: {
            if (writer.known != nullptr && writer.known == value.arrayValue()) {
                writer.putKnown();
                break;
            }
            writer.put('[');
            bool first = true;
            for (const JSONValue& element : *value.arrayValue()) {
                if (!first) writer.put(',');
                first = false;
                writeValue(writer, element);
            }
            writer.put(']');
            break;
        }
        case JSONValue::Kind::object: {
            if (writer.known != nullptr && writer.known == value.objectValue()) {
                writer.putKnown();
                break;
            }
            // std::map keeps keys in ascending byte order: the sorted, deterministic form.
            writer.put('{');
            bool first = true;
            for (const auto& [key, member] : *value.objectValue()) {
                if (!first) writer.put(',');
                first = false;
                writeString(writer, key);
                writer.put(':');
                // Most members are texts: written here rather than through one more call.
                if (const std::string* text = member.stringValue()) writeString(writer, *text);
                else writeValue(writer, member);
            }
            writer.put('}');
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

JSONValue JSONValue::decodeCountingLoneSurrogates(std::string_view bytes, std::size_t& loneSurrogates) {
    loneSurrogates = 0;
    return Parser(bytes, &loneSurrogates).document();
}

JSONValue JSONValue::decodeReadingHugeNumbersAsInfinity(std::string_view bytes) {
    return Parser(bytes, nullptr, true).document();
}

JSONValue JSONValue::decode(std::string_view bytes, const JSONValue& known, std::string_view knownText) {
    return Parser(bytes, known, knownText).document();
}

std::string JSONValue::encodedData() const {
    Writer writer;
    writeValue(writer, *this);
    return std::move(writer.out).take(writer.at);
}

std::string JSONValue::encodedData(const JSONValue& known, std::string_view knownText) const {
    Writer writer;
    if (const Object* object = known.objectValue()) writer.known = object;
    else if (const Array* array = known.arrayValue()) writer.known = array;
    writer.knownText = knownText;
    writeValue(writer, *this);
    return std::move(writer.out).take(writer.at);
}

void JSONValue::writeEncoded(const JSONValue& known, std::string_view knownText, const PieceSink& sink) const {
    Writer writer;
    if (const Object* object = known.objectValue()) writer.known = object;
    else if (const Array* array = known.arrayValue()) writer.known = array;
    writer.knownText = knownText;
    std::vector<std::size_t> knownAt;
    writer.knownAt = &knownAt;
    writeValue(writer, *this);
    const char* const text = writer.out.start();
    std::vector<std::string_view> pieces;
    pieces.reserve(2 * knownAt.size() + 1);
    std::size_t from = 0;
    for (const std::size_t at : knownAt) {
        if (at > from) pieces.emplace_back(text + from, at - from);
        if (!knownText.empty()) pieces.push_back(knownText);
        from = at;
    }
    const auto end = static_cast<std::size_t>(writer.at - text);
    if (end > from || pieces.empty()) pieces.emplace_back(text + from, end - from);
    sink(pieces);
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
