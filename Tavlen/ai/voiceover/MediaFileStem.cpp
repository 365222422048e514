#include "Tavlen/ai/voiceover/MediaFileStem.h"
#include "platform/text/ControlCharacters.h"

#include "platform/text/CharacterProperties.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Spaces.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <vector>

namespace tavlen {

namespace {

// Whether a character separates words in a stem: a space, a control character, punctuation or a
// symbol (the apostrophes are part of a word).
bool separates(std::string_view character) {
    // A character is judged by its first scalar, as its marks follow that one.
    const char32_t c = platform::text::utf8::decode(character, 0).scalar;
    const bool apostrophe = c == U'\'' || c == U'\u2019';
    // A control character (a NUL, BEL, ESC, a mark that reorders the text) separates words as a
    // space does: none may reach a file name, where a NUL would cut the path short.
    const bool control = platform::text::controlCharacterLength(character, 0) > 0;
    return control || platform::text::isWhiteSpace(c) || (!apostrophe && platform::text::isPunctuationOrSymbol(c));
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
