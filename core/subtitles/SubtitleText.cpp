/*
 * Cuts text into lines and converts integers to and from decimal text. One function decides what a
 * line break is and how many bytes it takes; the cursor walks a text with it, and splitLines
 * collects what the cursor yields. The lines are views into the caller's text, which must outlive
 * them. The integer functions work on an unsigned magnitude to cover the whole signed 64-bit
 * range.
 */
#include "core/subtitles/SubtitleText.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace tavlen::subtitle_text {

// The index must lie inside the text; it is not checked here. 0xC2 and 0xE2 also begin ordinary
// characters, such as the no-break space (C2 A0), so the bytes after them decide.
std::size_t lineBreakAt(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == '\n' || b == '\v' || b == '\f') return 1;
    if (b == '\r') return (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    if (b == 0xC2) return i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85 ? 2 : 0;
    if (b == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
        return 3;  // U+2028, U+2029
    return 0;
}

namespace {

// The bytes that can begin a line break; a file is scanned byte by byte, so this is one
// lookup per byte.
constexpr std::array<bool, 256> breakStarts = [] {
    std::array<bool, 256> starts{};
    // Must hold each byte for which lineBreakAt can give a length; the cursor would run past a
    // break whose first byte is not listed.
    for (unsigned b : {0x0Au, 0x0Bu, 0x0Cu, 0x0Du, 0xC2u, 0xE2u}) starts[b] = true;
    return starts;
}();

}  // namespace

bool LineCursor::next(std::string_view& line) {
    const std::size_t n = text_.size();
    // "a\n" yields only "a", as the position then equals the size, while "a\n\nb" yields "a", an
    // empty line and "b".
    if (pos_ >= n) return false;
    const char* data = text_.data();
    for (std::size_t i = pos_; i < n; ++i) {
        if (!breakStarts[static_cast<unsigned char>(data[i])]) continue;
        if (const std::size_t breakLength = lineBreakAt(text_, i)) {
            line = text_.substr(pos_, i - pos_);
            pos_ = i + breakLength;
            return true;
        }
    }
    line = text_.substr(pos_);
    pos_ = n;
    return true;
}

std::vector<std::string_view> splitLines(std::string_view s) {
    std::vector<std::string_view> lines;
    LineCursor cursor(s);
    for (std::string_view line; cursor.next(line);) lines.push_back(line);
    return lines;
}

std::optional<std::int64_t> parseInteger(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    // Checked first because from_chars would stop quietly at the "x" of "12x"; this also turns
    // down a second sign, as in "+-5".
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    // Parse the magnitude unsigned so that the most negative value still reads.
    std::uint64_t magnitude = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    constexpr std::uint64_t maxPositive = 9223372036854775807ull;
    if (negative) {
        if (magnitude > maxPositive + 1) return std::nullopt;
        // The magnitude of INT64_MIN has no positive signed counterpart to negate, so it is
        // returned directly.
        return magnitude == maxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > maxPositive) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

void appendInteger(std::string& out, std::int64_t value, int minDigits) {
    // Like printf's "%0Nd": the sign counts towards the width. Built backwards in a buffer and
    // appended once.
    char buf[48];
    char* end = buf + sizeof buf;
    char* p = end;
    // Unsigned subtraction wraps, which gives the right magnitude even for INT64_MIN, where
    // negating the signed value would overflow.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                        : static_cast<std::uint64_t>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    // For -5 and four digits the width is 3, giving "-005". The cap of 40 keeps the padding and
    // the sign within the 48 bytes.
    const int width = std::min(value < 0 ? minDigits - 1 : minDigits, 40);
    while (end - p < width) *--p = '0';
    if (value < 0) *--p = '-';
    out.append(p, static_cast<std::size_t>(end - p));
}

}  // namespace tavlen::subtitle_text
