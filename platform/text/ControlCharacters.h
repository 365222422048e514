#pragma once
// Control characters in text from outside: C0, DEL and C1 (U+0080 to U+009F), and the
// bidirectional formatting controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069),
// which reorder how the text around them shows, so that "evil\u202Efdp.exe" shows as another
// name. They are found, dropped from names made of text, refused in names given whole, and
// written as "\u" escapes where a message quotes them, so that a NUL never cuts a path or a
// quotation short, a terminal code never reaches a screen and no quoted name shows reversed.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text {

// The length in bytes of the C0, DEL or C1 control at `at` (1 or 2), or 0 when none starts there:
// the characters no file name or terminal line can hold.
inline std::size_t terminalControlLength(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F) return 1;
    if (byte == 0xC2 && at + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[at + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
}

// The length in bytes of the bidirectional formatting control at `at` (2 or 3), or 0.
inline std::size_t reorderingControlLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (byte(at) == 0xD8 && at + 1 < text.size() && byte(at + 1) == 0x9C) return 2;  // U+061C
    if (byte(at) != 0xE2 || at + 2 >= text.size()) return 0;
    const unsigned char second = byte(at + 1), third = byte(at + 2);
    if (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) return 3;
    if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return 3;
    return 0;
}

// The length in bytes of the control character of either kind at `at`, or 0 when none starts there.
inline std::size_t controlCharacterLength(std::string_view text, std::size_t at) {
    if (const std::size_t length = terminalControlLength(text, at)) return length;
    return reorderingControlLength(text, at);
}

inline bool holdsControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (controlCharacterLength(text, i) > 0) return true;
    return false;
}

// Whether the text holds a C0, DEL or C1 control: what a path of a file that exists cannot hold
// without being cut or misread (a reordering control may stand in a real file's name).
inline bool holdsTerminalControl(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (terminalControlLength(text, i) > 0) return true;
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
            // The scalar from its UTF-8 bytes: one byte, or a lead byte's low bits and continuations.
            unsigned scalar = static_cast<unsigned char>(text[i]);
            if (length > 1) {
                scalar &= length == 2 ? 0x1F : 0x0F;
                for (std::size_t k = 1; k < length; ++k)
                    scalar = (scalar << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(scalar >> shift) & 0xF];
            i += length;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace platform::text
