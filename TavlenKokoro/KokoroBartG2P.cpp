// Placeholder bodies; the model proper replaces this file.
#include "TavlenKokoro/KokoroBartG2P.h"

namespace tavlen {

KokoroBartG2P::KokoroBartG2P() = default;
KokoroBartG2P::~KokoroBartG2P() = default;
std::optional<std::string> KokoroBartG2P::phonemes(std::string_view) { return std::nullopt; }

}  // namespace tavlen
