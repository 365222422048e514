#pragma once
// Writing a finished drag into a timeline, and the preview of where a clip aimed at another
// row would land. Every member moves by the resolution's offset; a clip aimed at a row is
// taken there and placed by the collision rule; without a row, a same-track push or the
// magnet's main-track insertion applies. The items that follow the dragged clip then settle
// on its final shift.

#include "model/rules/ClipDragPlan.h"
#include "model/rules/TimelineSpan.h"
#include "model/rules/TrackDropTarget.h"
#include "model/timeline/SharedList.h"

#include <optional>
#include <vector>

namespace tavlen {

struct TimelineState;

// The whole drop of a drag, in the order: members move, the dragged clip goes to its target
// (or the push / main insertion applies), the magnet packs, followers settle, the main track
// is put in order.
void applyClipDrag(TimelineState& state, const ClipDragPlan& plan, const DragResolution& resolution,
                   const std::optional<TrackDropTarget>& target, bool magnet);
// A drag that keeps every item on its row.
void applyClipDrag(TimelineState& state, const ClipDragPlan& plan, const DragResolution& resolution, bool magnet);

namespace ClipDragLanding {

inline constexpr double startTolerance = 0.0005;

// Every member starts at its planned start plus `delta` (never below 0); gone items are skipped.
void moveMembers(TimelineState& state, const std::vector<ClipDragPlan::Member>& members, double delta);
// Takes the dragged clip off its track onto the target row and places it there.
void moveDraggedClip(TimelineState& state, const ClipDragPlan& plan, const TrackDropTarget& target, bool magnet,
                     double minimumStart);
// The collision rule: the start nearest `desired` (not below `minimum`, nor 0) where the
// clip overlaps none of the other clips of its track, in whichever free gap holds it, the
// later start when two are as near; past the last clip when no gap before it fits. The drop
// and the placeholder both place by it.
double freeStart(const TimelineState& state, const platform::Uuid& clipID, double desired, double minimum);
// The same rule over given obstacles (in any order, overlapping one another or not), for a
// clip of length `length`.
double freeStart(std::vector<TimelineSpan> obstacles, double length, double desired, double minimum);
// The members other than the dragged clip follow its final shift.
void settleDragFollowers(TimelineState& state, const ClipDragPlan& plan, bool magnet);
// Where the dragged clip would land on the target with the drag's `delta`; nothing changes.
TimelineSpan targetSpan(const TimelineState& state, const ClipDragPlan& plan, const TrackDropTarget& target,
                        bool magnet, double delta);

}  // namespace ClipDragLanding

// Orders clips by their timeline start, equal starts keeping their order; a list already in
// order is neither copied nor written.
void sortByTimelineStart(SharedList<EditClip>& clips);
void sortByTimelineStart(std::vector<EditClip>& clips);

}  // namespace tavlen
