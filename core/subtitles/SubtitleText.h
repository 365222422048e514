#pragma once
// Line and white-space rules shared by the subtitle readers and writers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Spaces.h"

namespace tavlen::subtitle_text {

// White space of the subtitle rules: the Unicode space separators and the tab (not line
// breaks), as platform/text defines them.
inline std::string_view trimWhitespace(std::string_view s) {
    return platform::text::trimHorizontalSpace(s);
}
inline bool isBlank(std::string_view s) { return trimWhitespace(s).empty(); }

// Walks the lines of a text, cut at LF, CR, VT, FF, U+0085, U+2028, U+2029; CR LF is one
// break. A final break does not start another line; an empty text has no lines.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}
    // The next line, or false at the end.
    bool next(std::string_view& line);

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

std::vector<std::string_view> splitLines(std::string_view s);
// The byte length of the line break that starts at i, or 0.
std::size_t lineBreakAt(std::string_view s, std::size_t i);
// Decimal integer: optional sign, ASCII digits, nothing else, within the 64-bit range.
std::optional<std::int64_t> parseInteger(std::string_view s);
// Appends the decimal text of an integer.
void appendInteger(std::string& out, std::int64_t value, int minDigits = 1);

}  // namespace tavlen::subtitle_text
