#pragma once
// Text rows and lane order: the small placement rules that the linkage and the paste landing
// share (look layers have theirs with the look edits).

#include "model/timeline/TimelineState.h"

#include <functional>
#include <optional>
#include <vector>

namespace tavlen::TimelineRowsAndLayers {

// Text rows.
// The lowest row at or above max(wanted, 0) where no text other than `excluding` overlaps
// start...end by more than 1 ms; the number of rows in use when none below it is free.
int freeTextRow(const TimelineState& state, int wanted, const std::optional<platform::Uuid>& excluding,
                double start, double end);
// Renumbers the rows in use to 0, 1, 2 ... unless they already are.
void normalizeTextRows(TimelineState& state);

// Lanes.
// Overlay-lane clips lane by lane, then audio-lane clips.
std::vector<EditClip> laneClips(const TimelineState& state);
// A stable sort of every lane's clips by start.
void sortLaneClips(TimelineState& state);
// A stable sort by start; an already ordered list keeps its storage shared.
void sortByTimelineStart(SharedList<EditClip>& clips);

}  // namespace tavlen::TimelineRowsAndLayers
