#include "Tavlen/ai/voiceover/MediaFileStem.h"

#include "platform/text/CharacterProperties.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Spaces.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <vector>

namespace tavlen {

namespace {

// Whether a character separates words in a stem: a space, punctuation or a symbol (the
// apostrophes are part of a word), or a NUL, which no file name can hold: the path would end at
// it, and every numbered name would then be the same taken file.
bool separates(std::string_view character) {
    // A character is judged by its first scalar, as its marks follow that one.
    const char32_t c = platform::text::utf8::decode(character, 0).scalar;
    const bool apostrophe = c == U'\'' || c == U'\u2019';
    return c == U'\0' || platform::text::isWhiteSpace(c) || (!apostrophe && platform::text::isPunctuationOrSymbol(c));
}

}  // namespace

std::string mediaFileStem(std::string_view text) {
    constexpr std::size_t kMostCharacters = 24;
    const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(text);
    const std::size_t characters = bounds.empty() ? 0 : bounds.size() - 1;
    const std::size_t count = std::min(characters, kMostCharacters);
    std::string stem;
    bool gap = false;  // a space is owed before the next word
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view character = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
        if (separates(character)) {
            gap = !stem.empty();
            continue;
        }
        if (gap) stem += ' ';
        gap = false;
        stem += character;
    }
    return stem;
}

}  // namespace tavlen
