/*
 * Fits two fades into one length, keeping the ratio they have after capping.
 */
#include "model/timeline/FadeWindow.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

FadeWindow FadeWindow::clamped(double length) const {
    if (!(length > 0)) return {};
    auto usable = [&](double v) { return (std::isfinite(v) && v > 0) ? std::min(v, length) : 0.0; };
    double in = usable(fadeIn), out = usable(fadeOut);
    const double sum = in + out;
    if (sum > length) {
        // With length 4, fades 2 and 6 are capped to 2 and 4, then become 1.33 and 2.67.
        const double scale = length / sum;
        in *= scale;
        out *= scale;
    }
    if (in < 0.001) in = 0;
    if (out < 0.001) out = 0;
    return {in, out};
}

}  // namespace tavlen
