#pragma once
// Control characters (C0, DEL and C1, U+0080 to U+009F) in text from outside: found, dropped from
// names made of it, and written as "\u0000" escapes where a message quotes it, so that a NUL
// never cuts a path or a quotation short and a terminal code never reaches a screen.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text {

// The length in bytes of the control character at `at` (1 or 2), or 0 when none starts there.
inline std::size_t controlCharacterLength(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F) return 1;
    if (byte == 0xC2 && at + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[at + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
}

inline bool holdsControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (controlCharacterLength(text, i) > 0) return true;
    return false;
}

// The text with every control character replaced by `replacement` (none by default).
inline std::string withoutControlCharacters(std::string_view text, std::string_view replacement = {}) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = controlCharacterLength(text, i)) {
            out += replacement;
            i += length;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The text with every control character written as a "\u" escape of four hexadecimal digits.
inline std::string escapedControlCharacters(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = controlCharacterLength(text, i)) {
            const auto scalar = static_cast<unsigned char>(text[i + length - 1]);
            out += "\\u00";
            out += hex[scalar >> 4];
            out += hex[scalar & 0xF];
            i += length;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace platform::text
