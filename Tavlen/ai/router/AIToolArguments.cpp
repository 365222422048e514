/*
 * Turns the loosely typed JSON of a tool call into C++ values, or throws an AIToolError that names
 * the offending argument. The readers start from member, directly or through another reader:
 * requiredString and choice build on string, integer on number, and strings on list, so a change
 * to one of these bases reaches the readers above it. An empty optional means the argument was not
 * given; requiredString throws in that case instead. The readers keep no state and can be called
 * in any order.
 */
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIPlainHelpers.h"

#include "Tavlen/ai/router/AIToolResult.h"

#include <array>
#include <charconv>
#include <cctype>
#include <cmath>
#include <optional>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

std::string numberText(double value) {
    std::array<char, 64> buffer{};
    // Integral values within the 64-bit range print as integers; larger ones as the shortest double.
    if (value == std::round(value) && std::fabs(value) < 9.2e18) {
        // The bound in the condition keeps this cast inside the 64-bit range, whose top is about
        // 9.22e18; a cast beyond it would be undefined. The cast also makes -0 print as "0".
        const auto whole = static_cast<std::int64_t>(value);
        auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), whole).ptr;
        return std::string(buffer.data(), end);
    }
    auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
    return std::string(buffer.data(), end);
}

// The whole text as a C-locale floating-point number (an optional sign, decimal or "0x" hexadecimal
// digits, an exponent), without the locale that Qt sets for the process; non-finite readings refused.
std::optional<double> numberFromText(std::string_view text) {
    if (text.empty() || std::iscntrl(static_cast<unsigned char>(text.front())) || text.front() == ' ') return std::nullopt;
    bool negative = false;
    // from_chars accepts no leading plus, and a minus may stand before a "0x" it cannot read, so
    // the sign is taken off here and put back at the end: "-0x1F" gives -31.
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A second sign must be caught by hand: from_chars would accept a minus left in front, and
    // "--5" would read as 5.
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    auto format = std::chars_format::general;
    // The hex format expects the digits without their prefix. A bare "0x" is too short for this
    // branch and fails below, where reading stops at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        format = std::chars_format::hex;
        if (text.front() == '+' || text.front() == '-') return std::nullopt;
    }
    double parsed = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed, format);
    // The end check refuses leftovers, as in "12px"; the finite check refuses "inf" and "nan",
    // which from_chars reads without an error.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed)) return std::nullopt;
    return negative ? -parsed : parsed;
}

}  // namespace

const JSONValue* AIToolArguments::member(std::string_view key) const {
    const JSONValue* value = raw[key];
    return value && !value->isNull() ? value : nullptr;
}

std::optional<std::string> AIToolArguments::string(std::string_view key) const {
    const JSONValue* value = member(key);
    if (!value) return std::nullopt;
    if (const std::string* text = value->stringValue()) return *text;
    if (auto number = value->doubleValue()) return numberText(*number);
    throw AIToolError(std::string(key) + " must be a string.");
}

std::optional<std::string> AIToolArguments::string(std::string_view key, std::size_t mostBytes) const {
    const JSONValue* value = member(key);
    // Measured on the stored text, before string makes its copy; a number passes on unmeasured.
    if (const std::string* text = value ? value->stringValue() : nullptr; text && text->size() > mostBytes)
        throw tooLong(key, text->size(), "bytes", mostBytes);
    return string(key);
}

AIToolError AIToolArguments::tooLong(std::string_view key, std::size_t size, std::string_view unit, std::size_t most,
                                     std::string_view mostUnit) {
    std::string bound = std::to_string(most);
    if (!mostUnit.empty()) bound += " " + std::string(mostUnit);
    return AIToolError(std::string(key) + " is too long (" + std::to_string(size) + " " + std::string(unit) +
                       "; at most " + bound + "). Nothing was done.");
}

std::optional<double> AIToolArguments::numberValue(const JSONValue& value) {
    if (auto number = value.doubleValue()) return number;
    if (const std::string* text = value.stringValue()) return numberFromText(trimSpacesAndTabs(*text));
    return std::nullopt;
}

std::string AIToolArguments::requiredString(std::string_view key) const {
    auto text = string(key);
    // Trimmed only for the test: "  a " is returned with its spaces.
    if (!text || trimSpacesAndTabs(*text).empty()) throw AIToolError(std::string(key) + " is required.");
    return *text;
}

std::optional<std::string> AIToolArguments::choice(std::string_view key, const std::vector<std::string>& allowed) const {
    auto text = string(key);
    if (!text) return std::nullopt;
    const std::string wanted = lower(*text);
    for (const std::string& value : allowed)
        if (lower(value) == wanted) return value;
    std::string joined;
    for (const std::string& value : allowed) joined += (joined.empty() ? "" : ", ") + value;
    throw AIToolError(std::string(key) + " must be one of: " + joined + ".");
}

std::optional<double> AIToolArguments::number(std::string_view key) const {
    const JSONValue* value = member(key);
    if (!value) return std::nullopt;
    if (auto number = numberValue(*value); number && std::isfinite(*number)) return number;
    throw AIToolError(std::string(key) + " must be a number.");
}

std::optional<std::int64_t> AIToolArguments::integer(std::string_view key) const {
    auto value = number(key);
    if (!value) return std::nullopt;
    // The bound also keeps the cast below in range: 999999999 is the largest value accepted, and
    // 2.5 is refused.
    if (*value != std::round(*value) || std::fabs(*value) >= 1e9)
        throw AIToolError(std::string(key) + " must be a whole number.");
    return static_cast<std::int64_t>(*value);
}

std::optional<bool> AIToolArguments::boolean(std::string_view key) const {
    const JSONValue* value = member(key);
    if (!value) return std::nullopt;
    if (auto flag = value->boolValue()) return flag;
    if (auto number = value->doubleValue()) {
        if (*number == 0) return false;
        if (*number == 1) return true;
    }
    // In a text only the two words count, in either case; the text "1" is refused although the
    // number 1 reads as true.
    if (const std::string* text = value->stringValue()) {
        const std::string l = lower(*text);
        if (l == "true") return true;
        if (l == "false") return false;
    }
    throw AIToolError(std::string(key) + " must be true or false.");
}

std::optional<JSONValue::Array> AIToolArguments::list(std::string_view key) const {
    const JSONValue* value = member(key);
    if (!value) return std::nullopt;
    // An empty list comes back as an empty array, which differs from the nothing of an absent one.
    if (const JSONValue::Array* array = value->arrayValue()) return *array;
    throw AIToolError(std::string(key) + " must be a list.");
}

std::optional<std::vector<std::string>> AIToolArguments::strings(std::string_view key) const {
    auto array = list(key);
    if (!array) return std::nullopt;
    std::vector<std::string> out;
    for (const JSONValue& element : *array) {
        const std::string* text = element.stringValue();
        // Stricter than string: a number in the list is not turned into text, and one bad entry
        // refuses the whole list.
        if (!text) throw AIToolError("Every entry of " + std::string(key) + " must be a string.");
        out.push_back(*text);
    }
    return out;
}

}  // namespace tavlen
