#include "core/subtitles/SubtitleText.h"

#include <charconv>

namespace tavlen::subtitle_text {
namespace {

// Decodes one code point at i (advancing i); malformed bytes read as a single U+FFFD.
char32_t next(std::string_view s, std::size_t& i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = b0 & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(len);
    return c;
}

// Length in bytes of the code point that ends at `end` (for trimming from the back).
std::size_t lastCodePointStart(std::string_view s, std::size_t end) {
    std::size_t i = end - 1;
    int steps = 0;
    while (i > 0 && steps < 3 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
        --i;
        ++steps;
    }
    return i;
}

}  // namespace

bool isWhitespace(char32_t c) {
    return c == 0x20 || c == 0x09 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trimWhitespace(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t i = begin;
        if (!isWhitespace(next(s, i))) break;
        begin = i;
    }
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t start = lastCodePointStart(s, end);
        if (start < begin) break;
        std::size_t i = start;
        char32_t c = next(s, i);
        if (i != end || !isWhitespace(c)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

bool isBlank(std::string_view s) { return trimWhitespace(s).empty(); }

std::vector<std::string_view> splitLines(std::string_view s) {
    std::vector<std::string_view> lines;
    std::size_t lineStart = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        std::size_t breakLen = 0;
        if (b == '\n' || b == '\v' || b == '\f') {
            breakLen = 1;
        } else if (b == '\r') {
            breakLen = (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
        } else if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) {
            breakLen = 2;  // U+0085
        } else if (b == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
            breakLen = 3;  // U+2028, U+2029
        }
        if (breakLen) {
            lines.push_back(s.substr(lineStart, i - lineStart));
            i += breakLen;
            lineStart = i;
        } else {
            ++i;
        }
    }
    if (lineStart < s.size()) lines.push_back(s.substr(lineStart));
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
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    // Parse the magnitude unsigned so that the most negative value still reads.
    std::uint64_t magnitude = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    constexpr std::uint64_t maxPositive = 9223372036854775807ull;
    if (negative) {
        if (magnitude > maxPositive + 1) return std::nullopt;
        return magnitude == maxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > maxPositive) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

void appendInteger(std::string& out, std::int64_t value, int minDigits) {
    char buf[24];
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                        : static_cast<std::uint64_t>(value);
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, magnitude);
    (void)ec;
    auto digits = static_cast<int>(ptr - buf);
    // Like printf's "%0Nd": the sign counts towards the width.
    int width = value < 0 ? minDigits - 1 : minDigits;
    if (value < 0) out.push_back('-');
    for (int k = digits; k < width; ++k) out.push_back('0');
    out.append(buf, ptr);
}

}  // namespace tavlen::subtitle_text
