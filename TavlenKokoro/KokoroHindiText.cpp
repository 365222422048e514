// Placeholder body; the Hindi text path proper replaces this file.
#include "TavlenKokoro/KokoroPhonemizer.h"

namespace tavlen {

std::string KokoroPhonemizer::phonemizeHindi(std::string_view text, const KokoroDictionary&) { return std::string(text); }

}  // namespace tavlen
