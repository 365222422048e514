#pragma once
// The clamp the overlay records normalise with: at or below `low` gives low, above `high`
// gives high, anything else (NaN included) stays as it is for the caller to handle.

#include <algorithm>
#include <cmath>

namespace tavlen {

inline double limit(double v, double low, double high) {
    if (v <= low) return low;
    if (v > high) return high;
    return v;
}

// A saved rotation within one turn either way: more turns than one are a damaged number, whose
// sine and cosine a drawing would take to no finite point. A value that is not finite stays.
inline double withinOneTurn(double degrees) {
    return std::isfinite(degrees) && std::fabs(degrees) > 360 ? std::fmod(degrees, 360.0) : degrees;
}

// A saved opacity or other share: 0 to 1. A value that is not finite stays.
inline double withinUnit(double share) { return std::isfinite(share) ? std::clamp(share, 0.0, 1.0) : share; }

}  // namespace tavlen
