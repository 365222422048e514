// Placeholder bodies; the Japanese phonemizer proper replaces this file.
#include "TavlenKokoro/JapanesePhonemizer.h"

namespace tavlen {

std::string JapanesePhonemizer::phonemize(std::string_view text) { return std::string(text); }

}  // namespace tavlen
