#pragma once
// Hindi words to phonemes through their Latin transliteration. Holds no state.
#include <string>
#include <string_view>

namespace tavlen {

class HindiPhonemizer {
public:
    // With a leading stress mark when long enough.
    std::string phonemizeWord(std::string_view word);
    std::string romanizedPhonemes(std::string_view romanized);
};

}  // namespace tavlen
