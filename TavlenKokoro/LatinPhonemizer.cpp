// Placeholder bodies; the Latin-language phonemizers proper replace this file.
#include "TavlenKokoro/LatinPhonemizer.h"

namespace tavlen {

// Copies the bytes out of the view, so the result doesn't depend on the caller's buffer; an empty
// word gives an empty string.
std::string LatinPhonemizer::phonemizeWord(std::string_view word) const { return std::string(word); }

const std::unordered_map<std::string, std::string>& LatinPhonemizer::spanishDictionary() {
    // Empty, so every lookup misses; static keeps the returned reference valid.
    static const std::unordered_map<std::string, std::string> words;
    return words;
}

const std::unordered_map<std::string, std::string>& LatinPhonemizer::italianDictionary() {
    static const std::unordered_map<std::string, std::string> words;
    return words;
}

}  // namespace tavlen
