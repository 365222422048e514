#pragma once
// The token ids of a text with the text range and token range of every spoken word.
#include <vector>

#include "TavlenKokoro/KokoroRange.h"

namespace tavlen {

struct KokoroUnit {
    KokoroRange textRange;   // UTF-16 offsets into the text given to the tokenizer
    KokoroRange tokenRange;  // indices into KokoroTokens::ids of the ids that speak it
    bool operator==(const KokoroUnit&) const = default;
};

struct KokoroTokens {
    std::vector<int> ids;           // start id, phoneme ids, end id
    std::vector<KokoroUnit> units;  // in text order, token ranges increasing
    bool operator==(const KokoroTokens&) const = default;
};

}  // namespace tavlen
