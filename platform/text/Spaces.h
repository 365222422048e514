#pragma once
// The one white-space rule of the code base, on the C++ standard library alone. The sets are
// Unicode's (White_Space, general category Zs); the tests check them against ICU for every
// code point, so a newer Unicode that moves a character shows up there.
#include <string_view>

#include "platform/text/Utf8.h"

namespace platform::text {

// General category Zs: the space, the no-break space and the other space separators.
constexpr bool isSpaceSeparator(char32_t c) noexcept {
    if (c < 0x80) return c == 0x20;
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The line breaks: LF, VT, FF, CR, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR.
constexpr bool isLineBreak(char32_t c) noexcept {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Space within a line: the space separators and the tab.
constexpr bool isHorizontalSpace(char32_t c) noexcept { return c == 0x09 || isSpaceSeparator(c); }

// Unicode White_Space: horizontal space and line breaks.
constexpr bool isWhiteSpace(char32_t c) noexcept { return isHorizontalSpace(c) || isLineBreak(c); }

// `s` without the characters at both ends for which `test(scalar)` holds. Bytes that are not
// UTF-8 are never trimmed.
template <typename Test>
constexpr std::string_view trim(std::string_view s, Test test) noexcept {
    std::size_t begin = 0;
    while (begin < s.size()) {
        const auto d = utf8::decode(s, begin);
        if (!d.valid || !test(d.scalar)) break;
        begin += d.length;
    }
    std::size_t end = s.size();
    while (end > begin) {
        const auto d = utf8::decodeBefore(s, end);
        if (!d.valid || !test(d.scalar)) break;
        end -= d.length;
    }
    return s.substr(begin, end - begin);
}

// Trims the space separators and tabs; line breaks stay.
constexpr std::string_view trimHorizontalSpace(std::string_view s) noexcept {
    return trim(s, isHorizontalSpace);
}
// Trims white space and line breaks.
constexpr std::string_view trimWhiteSpace(std::string_view s) noexcept {
    return trim(s, isWhiteSpace);
}

}  // namespace platform::text
