/*
 * Maps between byte offsets in UTF-8 text and UTF-16 offsets, and converts whole texts both ways.
 * The offset functions share one walk that decodes from the start of the text and counts two units
 * for a character above U+FFFF and one for any other, so each call takes time in proportion to the
 * text it passes.
 */
#include "platform/text/Utf16.h"

#include "platform/text/Utf8.h"

#include <unicode/utf16.h>

namespace platform::text {
namespace {

// Walks the text one code point at a time; `visit(byteStart, units)` may stop the walk by
// returning false.
template <typename Visit>
void walk(std::string_view s, Visit visit) {
    for (std::size_t i = 0; i < s.size();) {
        const auto d = utf8::decode(s, i);
        if (!visit(i, d.scalar > 0xFFFF ? 2 : 1)) return;
        i += d.length;
    }
}

}  // namespace

std::int64_t utf16Length(std::string_view utf8) {
    std::int64_t n = 0;
    walk(utf8, [&](std::size_t, int units) {
        n += units;
        return true;
    });
    return n;
}

// In "a", U+1F600, "b" the characters start at bytes 0, 1 and 5 and at units 0, 1 and 3. Offset 3
// gives byte 5; offset 2 gives nothing, as the count jumps from 1 to 3.
std::optional<std::size_t> utf8Offset(std::string_view utf8, std::int64_t utf16Offset) {
    if (utf16Offset < 0) return std::nullopt;
    std::int64_t units = 0;
    std::optional<std::size_t> result;
    walk(utf8, [&](std::size_t byte, int n) {
        if (units == utf16Offset) {
            result = byte;
            return false;
        }
        units += n;
        return units <= utf16Offset;  // passing the offset means it fell inside a pair
    });
    // The walk visits only character starts, so the offset just past the last character is matched
    // here; it also gives 0 for offset 0 of an empty text.
    if (!result && units == utf16Offset) result = utf8.size();
    return result;
}

std::int64_t utf16Offset(std::string_view utf8, std::size_t byteOffset) {
    if (byteOffset >= utf8.size()) return utf16Length(utf8);
    std::int64_t units = 0;
    std::int64_t result = 0;
    walk(utf8, [&](std::size_t byte, int n) {
        // Byte 3 of the example above lies inside U+1F600: the walk stops at byte 5 and keeps the
        // result 1.
        if (byte > byteOffset) return false;
        result = units;  // start of the character that holds byteOffset
        units += n;
        return true;
    });
    return result;
}

std::optional<std::string> utf16Substring(std::string_view utf8, std::int64_t location,
                                          std::int64_t length) {
    if (location < 0 || length < 0) return std::nullopt;
    auto begin = utf8Offset(utf8, location);
    if (!begin) return std::nullopt;
    auto end = utf8Offset(utf8, location + length);
    if (!end) return std::nullopt;
    return std::string(utf8.substr(*begin, *end - *begin));
}

std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: no character takes more UTF-16 units than UTF-8 bytes.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto d = utf8::decode(utf8, i);
        i += d.length;
        const char32_t c = d.scalar;
        if (c > 0xFFFF) {
            // U+1F600 becomes the pair D83D DE00.
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string toUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    int32_t length = static_cast<int32_t>(utf16.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U16_NEXT(utf16.data(), i, length, c);
        // U16_NEXT joins a proper pair into one code point, so a surrogate that is left over here
        // had no partner.
        if (U_IS_SURROGATE(c)) c = 0xFFFD;
        utf8::append(out, static_cast<char32_t>(c));
    }
    return out;
}

}  // namespace platform::text
