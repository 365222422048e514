/*
 * Stateless arithmetic behind the scrolling timeline: content width, scroll limits, page turns
 * during playback, ruler steps and hover times. The caller passes in the zoom, the offsets and the
 * last follow time on each call. Bad numbers are caught before they reach a result, since a NaN
 * would slip through the min and max calls. A page target comes back unclamped, and hover targets
 * go through the same time conversion as timeAt.
 */
#include "model/rules/TimelineViewRules.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace TimelineContent {

double width(double duration, double pps, double dragTail) {
    const double span = std::isfinite(duration) && std::isfinite(pps) ? std::max(duration, 0.0) * std::max(pps, 0.0) : 0;
    const double tail = std::isfinite(dragTail) ? std::max(dragTail, 0.0) : 0;
    // 10 s at 50 points per second spans 500 and gives 820; an empty timeline gives 600.
    return std::max(span + trailingSpace, minimumWidth) + tail;
}

}  // namespace TimelineContent

namespace TimelineScrollClamp {

double clamped(double wanted, double lower, double upper, double visible) {
    const double top = std::max(lower, upper - visible);
    // Without this test a NaN would come out of the max and min below as top, the far end.
    if (std::isnan(wanted)) return lower;
    return std::min(top, std::max(wanted, lower));
}

}  // namespace TimelineScrollClamp

namespace TimelineFollowPaging {

std::optional<double> pageTarget(const Input& in) {
    if (!in.isPlaying || !in.follows || !(in.viewportWidth > trailingBand)) return std::nullopt;
    const double x = in.time * in.pixelsPerSecond;
    if (!std::isfinite(x)) return std::nullopt;
    // At offset 0 in a view 1000 wide, x from 40 to 920 turns no page; 930 gives a target of 780.
    if (in.visibleLeft + leadingBand <= x && x <= in.visibleLeft + in.viewportWidth - trailingBand) return std::nullopt;
    if (std::abs(in.time - in.lastFollowTime) <= minimumInterval) return std::nullopt;
    return x - landing * in.viewportWidth;
}

}  // namespace TimelineFollowPaging

namespace RulerTicks {

std::optional<Range> visibleSteps(double clipMinX, double clipMaxX, double width, double step) {
    if (!std::isfinite(step) || !(step > 0) || !std::isfinite(clipMinX) || !std::isfinite(clipMaxX) ||
        !std::isfinite(width))
        return std::nullopt;
    // A clip of 250 to 480 with step 100 on a wide ruler gives steps 1 to 5.
    const double first = std::max(std::floor(clipMinX / step) - 1, 0.0);
    const double last = std::ceil(std::min(clipMaxX, width) / step);
    // Indices past 2^53 no longer count steps one by one; nothing real draws there.
    if (!(first <= last) || last > 9.0e15) return std::nullopt;
    return Range{static_cast<std::int64_t>(first), static_cast<std::int64_t>(last)};
}

}  // namespace RulerTicks

namespace TimelineHoverPeek {

double timeAt(double x, double pps, double duration) {
    const double t = pps > 0 && std::isfinite(pps) ? x / pps : 0;
    const double end = std::isfinite(duration) ? std::max(duration, 0.0) : 0;
    if (std::isnan(t)) return 0;
    return std::min(std::max(t, 0.0), end);
}

std::optional<double> target(double x, double pps, double duration, std::optional<double> peek) {
    const double t = timeAt(x, pps, duration);
    // With no peek, -1 stands in, so a hover at time 0 still counts as a move at ordinary zooms.
    const double p = peek.value_or(-1);
    if (!(std::abs(t - p) * pps > 0.5)) return std::nullopt;
    return t;
}

}  // namespace TimelineHoverPeek

}  // namespace tavlen
