// Placeholder bodies; the Latin text path proper replaces this file.
#include "TavlenKokoro/KokoroPhonemizer.h"

namespace tavlen {

std::string KokoroPhonemizer::phonemizeLatin(std::string_view text, const KokoroDictionary&, const LatinPhonemizer&) {
    return std::string(text);
}

std::string KokoroPhonemizer::latinWord(std::string_view word, const KokoroDictionary& dictionary,
                                        const LatinPhonemizer& phonemizer) {
    const auto found = dictionary.find(std::string(word));
    return found != dictionary.end() ? found->second : phonemizer.phonemizeWord(word);
}

}  // namespace tavlen
