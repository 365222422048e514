#pragma once
// Mandarin text to phonemes: characters to tone-marked pinyin (ICU's Han-Latin), syllables to
// initials and finals with tone marks. Holds no state.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tavlen {

class ChinesePhonemizer {
public:
    virtual ~ChinesePhonemizer() = default;
    virtual std::string phonemize(std::string_view text);
    // Tone-marked pinyin syllables -> their phonemes joined with nothing between them.
    virtual std::string phonemizePinyin(std::string_view pinyin);
    std::string phonemizeSyllable(std::string_view syllable);
    // Plain lower-case letters and the tone digit.
    std::pair<std::string, int> splitTone(std::string_view syllable);
    std::string normalizeSpelling(std::string_view syllable);
    // The ASCII mark that Chinese punctuation is read as ("，" gives ","), or nothing.
    static std::optional<std::string> punctuation(std::string_view mark);
};

}  // namespace tavlen
