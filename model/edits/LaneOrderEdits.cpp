/*
 * Reorders the overlay or audio lanes in place by copying one lane out, erasing it and inserting
 * the copy again.
 */
#include "model/edits/LaneOrderEdits.h"

#include "model/timeline/TimelineState.h"

#include <algorithm>

namespace tavlen::LaneOrderEdits {

void moveLane(TimelineState& state, TimelineLaneGroup group, int from, int to) {
    SharedList<EditLane>& lanes = group == TimelineLaneGroup::overlay ? state.overlayTracks : state.audioTracks;
    const int n = static_cast<int>(lanes.size());
    if (from < 0 || from >= n) return;
    EditLane lane = lanes[static_cast<std::size_t>(from)];
    lanes.erase(static_cast<std::size_t>(from));
    // `to` counts places after the removal, so n - 1 means the end: with lanes A B C, from 0 and
    // to 2 give B C A.
    lanes.insert(static_cast<std::size_t>(std::clamp(to, 0, n - 1)), std::move(lane));
}

}  // namespace tavlen::LaneOrderEdits
