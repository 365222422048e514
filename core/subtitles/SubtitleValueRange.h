#pragma once
// A closed range of allowed values, offered to editing views and used to clamp.
#include <cmath>

namespace tavlen {

template <class T>
struct SubtitleValueRange {
    T lowerBound;
    T upperBound;

    constexpr bool contains(T value) const { return value >= lowerBound && value <= upperBound; }
    friend constexpr bool operator==(const SubtitleValueRange&, const SubtitleValueRange&) = default;
};

}  // namespace tavlen
