#pragma once
// The characters (extended grapheme clusters) of a UTF-8 text with their UTF-16 places, which
// the segmenters walk.
#include <cstdint>
#include <string_view>
#include <vector>

namespace tavlen::kokoro {

struct Character {
    std::string_view text;
    std::int64_t utf16Start = 0;
    std::int64_t utf16End = 0;
    char32_t first = 0;
    bool singleScalar = false;
};

std::vector<Character> characters(std::string_view text);

bool isWhitespace(const Character& c);
bool isLetter(const Character& c);
bool isApostrophe(const Character& c);
bool isNumberSeparator(const Character& c);
bool isPercentSign(const Character& c);
bool isAsciiLetter(const Character& c);

}  // namespace tavlen::kokoro
