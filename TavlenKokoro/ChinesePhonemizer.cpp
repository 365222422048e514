// Placeholder bodies; the Chinese phonemizer proper replaces this file.
#include "TavlenKokoro/ChinesePhonemizer.h"

namespace tavlen {

std::string ChinesePhonemizer::phonemize(std::string_view text) { return std::string(text); }
std::string ChinesePhonemizer::phonemizePinyin(std::string_view pinyin) { return std::string(pinyin); }

}  // namespace tavlen
