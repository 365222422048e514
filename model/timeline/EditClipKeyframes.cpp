// Keyframe queries of a clip: its placement at a time, its animation limited
// to its source window, and the times a renderer samples it at.
#include "model/timeline/EditClip.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

// Half a project frame expressed in source seconds: at speed 2 and 25 fps it is 2 * 0.5 / 25 =
// 0.04. Direction does not matter, and the floor of 0.0001 keeps the tolerance above zero for a
// speed of 0.
double halfFrameInSource(double speed, ProjectFrameRate rate) {
    const double s = std::fabs(speed);
    return (s > 0.0001 ? s : 0.0001) * 0.5 / rate.fps();
}

// Adds only the n - 1 inner points, since the callers already have both ends as key times: 0 to 1
// with n = 4 gives 0.25, 0.5 and 0.75.
void addInner(std::vector<double>& out, double t0, double t1, int n) {
    for (int j = 1; j < n; ++j) out.push_back(t0 + (t1 - t0) * j / n);
}

}  // namespace

ClipPlacement EditClip::placementAt(double at, double canvasWidth, double canvasHeight) const {
    ClipPlacement p = placement ? *placement : fittedPlacement(canvasWidth, canvasHeight);
    if (!animation) return p;
    const double s = sourceTime(at);
    // Each track overrides its own number only, so one without a value leaves the base placement's
    // number standing.
    if (auto v = animation->centerX.value(s)) p.centerX = *v;
    if (auto v = animation->centerY.value(s)) p.centerY = *v;
    if (auto v = animation->width.value(s)) p.width = std::max(*v, 0.001);
    if (auto v = animation->height.value(s)) p.height = std::max(*v, 0.001);
    return p;
}

std::optional<ClipAnimation> EditClip::animationTrimmedToSource(ProjectFrameRate frameRate) const {
    if (!hasKeyframes()) return std::nullopt;
    const double start = sourceStart;
    // A negative duration gives an empty window at the start instead of an end that lies before
    // it.
    const double end = std::max(sourceStart, sourceStart + sourceDuration);
    const double tol = halfFrameInSource(speed, frameRate);
    ClipAnimation out;
    auto src = animation->tracks();
    auto dst = out.tracks();
    // Both arrays list the tracks in the same order, so index i pairs a source track with its
    // copy, and writing through dst fills `out`.
    for (std::size_t i = 0; i < 6; ++i) *dst[i] = src[i]->trimmed(start, end, tol);
    if (!out.hasKeys()) return std::nullopt;
    return out;
}

// The times come back in the order they are found, not sorted, and may repeat.
std::vector<double> EditClip::keyframeSampleTimes(ProjectFrameRate frameRate,
                                                  const std::vector<std::pair<double, double>>& extraRanges) const {
    std::vector<double> out;
    if (!animation) return out;
    const double frame = 1.0 / frameRate.fps();
    for (double s : animation->distinctKeyTimes(halfFrameInSource(speed, frameRate))) out.push_back(timelineTime(s));

    auto easedSegments = [&](const KeyframeTrack& track) {
        for (std::size_t i = 0; i + 1 < track.keys.size(); ++i) {
            // A linear segment is described by its two key times; an eased one is split about once
            // per frame, so 0.5 s at 30 fps gives n = 15 and 14 inner times.
            if (track.keys[i].easing == KeyframeEasing::linear) continue;
            const double t0 = timelineTime(track.keys[i].time), t1 = timelineTime(track.keys[i + 1].time);
            double n = std::ceil(std::fabs(t1 - t0) / frame);
            if (!(n > 1)) continue;
            addInner(out, t0, t1, static_cast<int>(std::min(n, 400.0)));
        }
    };
    easedSegments(animation->centerX);
    easedSegments(animation->centerY);
    easedSegments(animation->width);
    easedSegments(animation->height);

    const auto& rot = animation->rotation.keys;
    for (std::size_t i = 0; i + 1 < rot.size(); ++i) {
        const double t0 = timelineTime(rot[i].time), t1 = timelineTime(rot[i + 1].time);
        double n = std::ceil(std::fabs(rot[i + 1].value - rot[i].value) / 6.0);
        if (rot[i].easing != KeyframeEasing::linear) n = std::max(n, std::ceil(std::fabs(t1 - t0) / frame));
        // Rotation is split by the size of its change even when linear: a change of 90 gives 15
        // steps. The cap comes before the cast to int, and the negated test below also drops NaN.
        n = std::min(n, 400.0);
        if (!(n >= 2)) continue;
        addInner(out, t0, t1, static_cast<int>(n));
    }

    easedSegments(animation->opacity);

    if (!animation->opacity.empty())
        for (const auto& [start, end] : extraRanges) {
            if (!(start < end)) continue;
            // Count steps instead of adding 0.1 repeatedly so rounding cannot add a sample.
            for (int k = 0;; ++k) {
                const double t = start + 0.1 * k;
                if (!(t < end)) break;
                out.push_back(t);
            }
        }
    return out;
}

}  // namespace tavlen
