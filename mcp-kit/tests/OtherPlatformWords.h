#pragma once
// What a user or the AI reads must not name the other platform, its places or its keys: the
// command, option, control, return, shift and delete glyphs too, since keys here are words.
#include <regex>

namespace orvik_tests {

inline const std::regex& otherPlatformWords() {
    static const std::regex pattern(
        "\\bMac\\b|macOS|\\bFinder\\b|Command-|System Settings|Privacy & Security|\u2318|\u2325|\u2303|\u23CE|\u21E7|\u232B|\u21A9");
    return pattern;
}

}  // namespace orvik_tests
