/*
 * Walks the characters of a JSON object with a depth counter, decoding just the top-level keys and
 * the values of id and method. The scan jumps over each string as a unit, so brackets and commas
 * inside strings never change the depth. An unclosed string or a missing colon ends the scan
 * early, and an id found before that point is still returned.
 */
#include "mcp-kit/JSONRequestHead.h"

#include <cstddef>

namespace mcpkit {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skipSpaces(std::string_view text, std::size_t at) {
    while (at < text.size() && isSpace(text[at])) ++at;
    return at;
}

// The end (one past the closing quote) of the string that opens at `at`, or npos.
std::size_t stringEnd(std::string_view text, std::size_t at) {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        // Passes over the escaped byte too, so \" does not end the string.
        if (text[i] == '\\') ++i;
        else if (text[i] == '"') return i + 1;
    }
    return std::string_view::npos;
}

// A number, text or null at `at`, read by the ordinary reader; nothing for anything else.
std::optional<JSONValue> scalarAt(std::string_view text, std::size_t at) {
    if (at >= text.size()) return std::nullopt;
    std::size_t end = at;
    if (text[at] == '"') {
        end = stringEnd(text, at);
        if (end == std::string_view::npos) return std::nullopt;
    } else {
        // Covers the characters of numbers and null; at true, false, { or [ the stretch stays
        // empty and decode throws, giving nothing.
        while (end < text.size() && (std::string_view("0123456789+-.eEnul").find(text[end]) != std::string_view::npos))
            ++end;
    }
    try {
        JSONValue value = JSONValue::decode(text.substr(at, end - at));
        if (value.isNumber() || value.isString() || value.isNull()) return value;
    } catch (const JSONError&) {
    }
    return std::nullopt;
}

}  // namespace

std::optional<JSONRequestHead> JSONRequestHead::read(std::string_view text) {
    std::size_t at = skipSpaces(text, 0);
    if (at >= text.size() || text[at] != '{') return std::nullopt;
    std::optional<JSONValue> id;
    std::optional<std::string> method;
    std::size_t depth = 0;
    bool keyNext = false;  // at the top level, the next string is a member's name
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            const std::size_t end = stringEnd(text, at);
            if (end == std::string_view::npos) break;
            if (depth == 1 && keyNext) {
                keyNext = false;
                const std::optional<JSONValue> name = scalarAt(text, at);
                std::size_t value = skipSpaces(text, end);
                if (value >= text.size() || text[value] != ':') break;
                value = skipSpaces(text, value + 1);
                const std::string* key = name ? name->stringValue() : nullptr;
                if (key && (*key == "id" || *key == "method")) {
                    if (auto scalar = scalarAt(text, value)) {
                        if (*key == "id") id = std::move(*scalar);
                        else if (const std::string* word = scalar->stringValue()) method = *word;
                    } else if (*key == "id") {
                        return std::nullopt;  // an id of no type a request may give
                    }
                }
                // The loop's ++at then lands on the value itself: in {"id":7} value is 6 and at
                // becomes 5. With keyNext cleared, a string value is skipped instead of being
                // taken for a key, and a container still raises depth.
                at = value - 1;
                continue;
            }
            at = end - 1;
        } else if (c == '{' || c == '[') {
            ++depth;
            keyNext = depth == 1;
        } else if (c == '}' || c == ']') {
            // Closing the outer object ends the scan, so text after it is ignored.
            if (depth == 0 || --depth == 0) break;
        } else if (c == ',' && depth == 1) {
            keyNext = true;
        }
    }
    if (!id) return std::nullopt;
    return JSONRequestHead{std::move(*id), std::move(method)};
}

}  // namespace mcpkit
