// Placeholder bodies; the Hindi phonemizer proper replaces this file.
#include "TavlenKokoro/HindiPhonemizer.h"

namespace tavlen {

std::string HindiPhonemizer::phonemizeWord(std::string_view word) { return std::string(word); }

}  // namespace tavlen
