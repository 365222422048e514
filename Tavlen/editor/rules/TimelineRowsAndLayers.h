#pragma once
// Text rows, look layers and lane order: the small placement rules that the linkage and
// the paste landing share.

#include "Tavlen/editor/timeline/TimelineState.h"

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

// Look layers.
void modifyFilter(TimelineState& state, const platform::Uuid& id, const std::function<void(FilterClip&)>& change);
void compactFilterLayers(TimelineState& state);
// One more than the highest layer in use, 0 without looks.
int highestFilterLayer(const TimelineState& state);
int firstFreeFilterLayer(const TimelineState& state, double start, double end,
                         const std::optional<platform::Uuid>& excluding);
int firstFreeFilterLayerFrom(const TimelineState& state, int layer, double start, double end);

// Lanes.
// Overlay-lane clips lane by lane, then audio-lane clips.
std::vector<EditClip> laneClips(const TimelineState& state);
// A stable sort of every lane's clips by start.
void sortLaneClips(TimelineState& state);
// A stable sort by start; an already ordered list keeps its storage shared.
void sortByTimelineStart(SharedList<EditClip>& clips);

}  // namespace tavlen::TimelineRowsAndLayers
