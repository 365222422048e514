#pragma once
// Japanese text to phonemes: readings from the morphological analyser, katakana to romanised
// phonemes. Holds no state.
#include <string>
#include <string_view>

namespace tavlen {

class JapanesePhonemizer {
public:
    virtual ~JapanesePhonemizer() = default;
    virtual std::string phonemize(std::string_view text);
    std::string kanaPhonemes(std::string_view katakana);
};

}  // namespace tavlen
