#pragma once
// Keeping the text overlays' row numbers usable: placing an overlay in a free row, after a
// drag, repairing the rows of projects saved before rows existed, and listing by row. The
// row count, free-row search and renumbering are the timeline rules' own.

#include "model/rules/ClipDragPlan.h"
#include "model/timeline/TimelineState.h"

#include <vector>

namespace tavlen::TextOverlayRows {

// The overlays of one row, in list order.
std::vector<TextOverlay> textOverlays(const TimelineState& state, int row);
// Every overlay ordered by row, list order within a row.
std::vector<TextOverlay> textOverlaysByRow(const TimelineState& state);
// Moves the overlay to the first free row from `preferredRow` on, then renumbers densely.
void placeTextOverlay(TimelineState& state, const platform::Uuid& id, int preferredRow);
// Places the dragged text of a finished drag: at its own row when `keepRow`, else at `row`.
void placeDraggedText(TimelineState& state, const ClipDragPlan& plan, int row, bool keepRow);
// Gives rows to overlays of old projects (all -1: packed by time), then renumbers.
void repairTextRows(TimelineState& state);

}  // namespace tavlen::TextOverlayRows
