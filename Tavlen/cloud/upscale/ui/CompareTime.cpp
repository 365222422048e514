#include "Tavlen/cloud/upscale/ui/CompareTime.h"

#include <cmath>
#include <string>

namespace tavlen {

std::string formatCompareTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // About 29,000 years in tenths still fits; anything longer is shown at that bound.
    constexpr double mostTenths = 9.0e12;
    const auto tenths = static_cast<long long>(std::llround(std::min(seconds * 10.0, mostTenths)));
    const long long minutes = tenths / 600;
    const long long rest = tenths % 600;  // tenths of a second within the minute
    // Built from integers, so no locale can turn the point into a comma.
    std::string text = std::to_string(minutes) + ":";
    const long long whole = rest / 10;
    if (whole < 10) text += '0';
    text += std::to_string(whole) + "." + std::to_string(rest % 10);
    return text;
}

}  // namespace tavlen
