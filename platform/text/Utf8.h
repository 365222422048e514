#pragma once
// Strict UTF-8 on the C++ standard library alone, so that every module (the MCP kit included)
// decodes text by the same rule: no overlong forms, no surrogates, nothing above U+10FFFF.
// Where a caller must go on past bad bytes, each maximal ill-formed subpart counts as one
// U+FFFD (the practice of the Unicode standard, WHATWG and ICU alike).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform::text::utf8 {

inline constexpr char32_t replacementCharacter = 0xFFFD;

struct Decoded {
    char32_t scalar;     // the scalar value, or U+FFFD when not valid
    std::size_t length;  // bytes taken: the whole character, or the ill-formed subpart (>= 1)
    bool valid;
};

// Decodes the character at byte `at` (at < s.size()).
constexpr Decoded decode(std::string_view s, std::size_t at) noexcept {
    const unsigned b0 = static_cast<unsigned char>(s[at]);
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t need = 0;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    char32_t c = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;       // overlong below U+0800
        else if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;       // overlong below U+10000
        else if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return {replacementCharacter, 1, false};  // continuation byte, C0, C1 or F5..FF
    }
    const std::size_t left = s.size() - at;
    for (std::size_t k = 1; k < need; ++k) {
        if (k >= left) return {replacementCharacter, k, false};  // truncated
        const unsigned b = static_cast<unsigned char>(s[at + k]);
        if (b < (k == 1 ? lo : 0x80u) || b > (k == 1 ? hi : 0xBFu))
            return {replacementCharacter, k, false};
        c = (c << 6) | (b & 0x3F);
    }
    return {c, need, true};
}

// The valid character that ends at byte `end` (0 < end <= s.size()); an invalid result of
// length 1 when the bytes before `end` do not end a valid character.
constexpr Decoded decodeBefore(std::string_view s, std::size_t end) noexcept {
    for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
        const Decoded d = decode(s, end - length);
        if (d.valid && d.length == length) return d;
        if (static_cast<unsigned char>(s[end - length]) < 0x80 ||
            static_cast<unsigned char>(s[end - length]) >= 0xC0)
            break;  // a lead byte that does not reach `end`
    }
    return {replacementCharacter, 1, false};
}

// Length of the longest valid prefix. `incompleteTail` (when given) tells whether the bytes
// after it are only the beginning of a valid character cut off by the end of `s`.
inline std::size_t validPrefixLength(std::string_view s, bool* incompleteTail = nullptr) noexcept {
    if (incompleteTail) *incompleteTail = false;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        // ASCII runs eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const Decoded d = decode(s, i);
        if (!d.valid) {
            // Only a cut-off character reaches the end: a bad byte stops the subpart before it.
            const auto lead = static_cast<unsigned char>(s[i]);
            if (incompleteTail) *incompleteTail = i + d.length == n && lead >= 0xC2 && lead <= 0xF4;
            return i;
        }
        i += d.length;
    }
    return n;
}

inline bool isValid(std::string_view s) noexcept { return validPrefixLength(s) == s.size(); }

// Appends the UTF-8 form of a scalar value; a surrogate or a value above U+10FFFF is written
// as U+FFFD.
inline void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        return;
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = replacementCharacter;
    char buf[4];
    std::size_t n = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    static constexpr unsigned char leads[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (std::size_t k = n - 1; k > 0; --k) {
        buf[k] = static_cast<char>(0x80 | (c & 0x3F));
        c >>= 6;
    }
    buf[0] = static_cast<char>(leads[n] | c);
    out.append(buf, n);
}

// The text with every ill-formed subpart replaced by U+FFFD (lossy decoding).
inline std::string toValid(std::string_view s) {
    std::size_t valid = validPrefixLength(s);
    if (valid == s.size()) return std::string(s);
    std::string out(s.substr(0, valid));
    for (std::size_t i = valid; i < s.size();) {
        const Decoded d = decode(s, i);
        if (d.valid) out.append(s.data() + i, d.length);
        else append(out, replacementCharacter);
        i += d.length;
    }
    return out;
}

// Calls visit(scalar, byteOffset, length, valid) for every character, invalid subparts as
// U+FFFD.
template <typename Visit>
constexpr void forEach(std::string_view s, Visit&& visit) {
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode(s, i);
        visit(d.scalar, i, d.length, d.valid);
        i += d.length;
    }
}

}  // namespace platform::text::utf8
