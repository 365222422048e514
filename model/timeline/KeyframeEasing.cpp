/*
 * Maps each easing to its saved name and to its curve. apply turns the elapsed fraction of a
 * segment into the fraction of the value change reached by then, which the track scales. Reading a
 * name searches the list of easings through rawValue, so both directions share one set of
 * spellings.
 */
#include "model/timeline/KeyframeEasing.h"
#include "model/timeline/JsonRead.h"

#include <cmath>

namespace tavlen {

std::string_view rawValue(KeyframeEasing e) {
    switch (e) {
        case KeyframeEasing::linear: return "linear";
        case KeyframeEasing::easeIn: return "easeIn";
        case KeyframeEasing::easeOut: return "easeOut";
        case KeyframeEasing::easeInOut: return "easeInOut";
        case KeyframeEasing::snap: return "snap";
        case KeyframeEasing::overshoot: return "overshoot";
        case KeyframeEasing::spring: return "spring";
    }
    return "linear";
}

double apply(KeyframeEasing e, double t) {
    if (e == KeyframeEasing::linear) return t;
    // !(t > 0) also catches NaN and -0.
    if (!std::isfinite(t) || !(t > 0)) return 0.0;
    const double x = std::min(t, 1.0);
    switch (e) {
        case KeyframeEasing::linear: return t;
        case KeyframeEasing::easeIn: return x * x * x;
        case KeyframeEasing::easeOut: {
            const double u = 1.0 - x;
            return 1.0 - u * u * u;
        }
        case KeyframeEasing::easeInOut: {
            if (x < 0.5) return 4.0 * x * x * x;
            // u falls from 1 at x = 0.5 to 0 at x = 1, so the halves meet: 4 * 0.125 = 0.5 and 1 -
            // 1/2 = 0.5.
            const double u = 2.0 - 2.0 * x;
            return 1.0 - u * u * u / 2.0;
        }
        case KeyframeEasing::snap:
            if (x >= 1.0) return 1.0;
            // The divisor is 1 - 2^-10, the numerator's value at x = 1, so the curve reaches 1
            // without a jump.
            return (1.0 - std::exp2(-10.0 * x)) / 0.9990234375;
        case KeyframeEasing::overshoot: {
            if (x >= 1.0) return 1.0;
            const double u = x - 1.0;
            // Goes past the target, to about 1.1 near x = 0.58, then falls back to 1.
            return 1.0 + 2.70158 * u * u * u + 1.70158 * u * u;
        }
        case KeyframeEasing::spring:
            if (x >= 1.0) return 1.0;
            // The factor is 3.5 pi, so the cosine is 0 at x = 1 and the curve ends on 1; its first
            // swing peaks near 1.21.
            return 1.0 - std::exp(-6.0 * x) * std::cos(10.995574287564276 * x);
    }
    return x;
}

}  // namespace tavlen

template <>
std::optional<tavlen::KeyframeEasing> tavlen::json::fromRaw<tavlen::KeyframeEasing>(std::string_view raw) {
    for (auto e : kAllKeyframeEasings)
        if (rawValue(e) == raw) return e;
    return std::nullopt;
}
