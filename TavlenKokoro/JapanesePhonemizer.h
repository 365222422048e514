#pragma once
// Japanese text to phonemes: readings from the morphological analyser, katakana to romanised
// phonemes. Holds no state.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TavlenKokoro/KokoroRange.h"

namespace tavlen {

class JapanesePhonemizer {
public:
    // One stretch of the phoneme string: a word's reading with the word's UTF-16 range in the
    // text, or the blanks and marks between words (no range).
    struct Reading {
        std::string phonemes;
        std::optional<KokoroRange> word;
        bool operator==(const Reading&) const = default;
    };

    virtual ~JapanesePhonemizer() = default;
    // The phoneme string: every stretch of `readings` in order.
    virtual std::string phonemize(std::string_view text);
    // The phoneme string in stretches, so that the ids of each word can be told apart.
    virtual std::vector<Reading> readings(std::string_view text);
    std::string kanaPhonemes(std::string_view katakana);
};

}  // namespace tavlen
