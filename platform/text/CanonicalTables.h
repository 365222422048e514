#pragma once
// The Unicode data behind canonical equivalence, generated from ICU into CanonicalTables.cpp
// (tools/GenerateCanonicalTables.cpp). Standard-only: no ICU is needed to use it.
#include <cstddef>
#include <cstdint>

namespace platform::text::canonical {

// A code point and where its full canonical decomposition lies in decompositionData.
struct Decomposition {
    char32_t codePoint;
    std::uint16_t offset;
    std::uint8_t length;
};

// Consecutive code points that share one non-zero canonical combining class.
struct CombiningRange {
    char32_t first;
    char32_t last;
    std::uint8_t combiningClass;
};

extern const char32_t decompositionData[];
extern const Decomposition decompositions[];  // sorted by code point
extern const std::size_t decompositionCount;
extern const CombiningRange combiningClasses[];  // sorted, not overlapping
extern const std::size_t combiningClassCount;

}  // namespace platform::text::canonical
