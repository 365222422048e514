#pragma once
// Lining items up while they are dragged, trimmed, dropped or pasted: the times an
// edge may snap to, the snap itself, the guides drawn where edges touch, and where
// dragged clips land in the magnetic main track.

#include "model/timeline/EditClip.h"
#include "platform/system/Uuid.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace tavlen {

struct TimelineState;

namespace TimelineSnap {

// An edge snaps within 7 points, a guide shows within half a point; both measured at the
// current zoom, never finer than one point per second.
inline constexpr double snapPoints = 7;
inline constexpr double guidePoints = 0.5;
inline double pointsToSeconds(double points, double pixelsPerSecond) {
    return points / (pixelsPerSecond > 1 ? pixelsPerSecond : 1);
}

struct MainInsertion {
    std::int64_t index = 0;  // position among the staying main-track clips
    double time = 0;         // start of the first moving clip once packed there
    double duration = 0;     // length of the moving block there, never negative
    friend bool operator==(const MainInsertion&, const MainInsertion&) = default;
};

// Every time a moving edge may snap to, in tie-break order. Items whose id is excluded
// add nothing (the caller excludes what moves).
std::vector<double> candidates(const TimelineState& state, const std::unordered_set<platform::Uuid>& excluding,
                               double playhead);

// The offset that snaps the span start...end to the nearest candidate within reach of
// either edge (start edge first, strictly nearer wins), or 0.
double spanSnapOffset(double start, double end, const std::vector<double>& candidates, double pixelsPerSecond);

// The candidates that the span's edges touch within half a point, ascending, one per cluster.
std::vector<double> alignmentGuides(const std::vector<double>& candidates, double start, double duration,
                                    double pixelsPerSecond);

// Where the moving clips go in the main track's order for the dragged clip's moved centre x.
MainInsertion mainInsertion(double x, const std::vector<EditClip>& rest, const std::vector<EditClip>& moving);

}  // namespace TimelineSnap
}  // namespace tavlen
