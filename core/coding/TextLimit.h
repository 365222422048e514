#pragma once
// The one bound on a text that a project keeps: a cue's line, a title, a marker's note, a name.
// Every way a text comes in holds it there (an editor's text box, a subtitle file brought in, a
// tool's argument, an edit that joins or rewrites lines), and the project file's reader holds a
// saved text to the same bound, so a text Orvik took opens again whole. At this length the
// preview still wraps and draws a title or a line within a frame or two and an export burns it
// in at its usual pace, and no text makes every undo step and answer heavy.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen::TextLimit {

// Characters are Unicode scalar values.
inline constexpr std::size_t mostCharacters = 10'000;

// The characters of UTF-8 text, counted by their lead bytes.
inline std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Whether the text holds more than `most` characters; a text within `most` bytes is not counted.
inline bool isPast(std::string_view text, std::size_t most = mostCharacters) {
    return text.size() > most && characters(text) > most;
}

// The byte at which the text's first `most` characters end, or nothing when it holds no more.
inline std::optional<std::size_t> endOfFirst(std::string_view text, std::size_t most = mostCharacters) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (count == most) return at;
        ++count;
    }
    return std::nullopt;
}

// Holds the text to its first `most` characters, in a fresh string (so the long one's memory
// goes with it); gives how many characters it held when it held more.
inline std::optional<std::size_t> hold(std::string& text, std::size_t most = mostCharacters) {
    if (text.size() <= most) return std::nullopt;
    const std::optional<std::size_t> end = endOfFirst(text, most);
    if (!end) return std::nullopt;
    const std::size_t held = characters(text);
    text = std::string(text, 0, *end);
    return held;
}

// A count as a sentence for a person writes it, its thousands apart: "10,000".
inline std::string shownCount(std::size_t count) {
    const std::string digits = std::to_string(count);
    std::string shown;
    for (std::size_t at = 0; at < digits.size(); ++at) {
        if (at > 0 && (digits.size() - at) % 3 == 0) shown += ',';
        shown += digits[at];
    }
    return shown;
}

}  // namespace tavlen::TextLimit
