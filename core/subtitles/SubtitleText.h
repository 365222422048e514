#pragma once
// Line and white-space rules shared by the subtitle readers and writers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen::subtitle_text {

// The Unicode space separators and the tab (not line breaks).
bool isWhitespace(char32_t c);
std::string_view trimWhitespace(std::string_view s);
bool isBlank(std::string_view s);
// Lines cut at LF, CR, VT, FF, U+0085, U+2028, U+2029; CR LF is one break. A final break does
// not start another line; an empty text has no lines.
std::vector<std::string_view> splitLines(std::string_view s);
// Decimal integer: optional sign, ASCII digits, nothing else, within the 64-bit range.
std::optional<std::int64_t> parseInteger(std::string_view s);
// Appends the decimal text of an integer.
void appendInteger(std::string& out, std::int64_t value, int minDigits = 1);

}  // namespace tavlen::subtitle_text
