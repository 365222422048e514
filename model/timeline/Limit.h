#pragma once
// The clamp the overlay records normalise with: at or below `low` gives low, above `high`
// gives high, anything else (NaN included) stays as it is for the caller to handle. The
// bounds of saved numbers come with it.

#include "core/coding/SavedBounds.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

inline double limit(double v, double low, double high) {
    if (v <= low) return low;
    if (v > high) return high;
    return v;
}

}  // namespace tavlen
