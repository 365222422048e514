#pragma once
// Looks (colour grades on their own timeline layers): the new look, the layer it lands on,
// changing its preset and strength, removing looks with the layers renumbered, and the
// selected look.

#include "model/edits/EditTiming.h"
#include "model/timeline/EditSelection.h"

#include <optional>

namespace tavlen::LookEdits {

inline constexpr double newLookDuration = 3;

// Where a new look starts: the hovered time when there is one, else the playhead;
// negative or not a number gives 0.
double lookTime(std::optional<double> peekTime, double playhead);
// The lowest layer on which no look (but `excluding`) overlaps start...end by more than
// 1 ms at either end. Hidden looks take their layer like visible ones.
int firstFreeFilterLayer(const TimelineState& state, double start, double end,
                         const std::optional<platform::Uuid>& excluding = std::nullopt);
// The first free layer in the same sense from `from` (0 when negative) upwards, never above
// the number of layers in use: that one always has room.
int freeFilterLayer(const TimelineState& state, int from, double start, double end);
// Applies `change` to the first look with the id, then makes it safe (start ≥ 0, at least
// 0.2 s, strength 0...1); no such look, no change.
void updateFilter(TimelineState& state, const platform::Uuid& id, const std::function<void(FilterClip&)>& change);
// The look with the id starts at `start`, then is made safe (start ≥ 0, at least 0.2 s,
// strength 0...1); no such look, no change.
void setFilterStart(TimelineState& state, const platform::Uuid& id, double start);
// A new look: strength 1, 3 s at the look time, on the first free layer.
FilterClip newFilter(const TimelineState& state, FilterPreset preset, double at);

void addFilter(TimelineState& state, FilterClip filter);
// Removes every look with the id, then renumbers the layers (also when none had it).
void removeFilter(TimelineState& state, const platform::Uuid& id);
// The layers in use become 0, 1, 2 ... in their order; a negative layer (only a damaged file
// holds one) is renumbered with the others, so no look stays on a row that is never shown.
void compactFilterLayers(TimelineState& state);
// Both make the look safe afterwards (start ≥ 0, at least 0.2 s, strength 0...1).
void setFilterPreset(TimelineState& state, FilterPreset preset, const platform::Uuid& id);
void setFilterStrength(TimelineState& state, double strength, const platform::Uuid& id);

// The look of the single selected look id, whatever else is selected.
std::optional<FilterClip> selectedFilter(const TimelineState& state, const EditSelection& selection);

}  // namespace tavlen::LookEdits
