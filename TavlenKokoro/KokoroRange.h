#pragma once
// A half-open range of integers: UTF-16 offsets into a text, or indices into a token list.
#include <cstdint>

namespace tavlen {

struct KokoroRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;

    std::int64_t count() const { return upperBound - lowerBound; }
    bool operator==(const KokoroRange&) const = default;
};

}  // namespace tavlen
