#pragma once
// The tidy-ups every project load runs on a decoded timeline.
#include "model/timeline/TimelineState.h"

#include <unordered_set>

namespace tavlen::TimelineLoadRules {

// Rows for overlays stored without one (all -1), negative rows to 0, then rows renumbered
// 0, 1, 2... in the order of the rows in use.
void assignMissingTextRows(TimelineState& state);
// Main-track clips in order of timelineStart; equal starts keep their order.
void sortMainTrackByStart(TimelineState& state);
// Overlay lanes get colours with 0 held back, audio lanes with nothing held back.
void assignLaneColors(TimelineState& state);

}  // namespace tavlen::TimelineLoadRules
