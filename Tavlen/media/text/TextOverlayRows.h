#pragma once
// Placing a text overlay in a free row, also the dragged one after a drag. The row count,
// free-row search and renumbering are the timeline rules' own.

#include "model/rules/ClipDragPlan.h"
#include "model/timeline/TimelineState.h"

namespace tavlen::TextOverlayRows {

// Moves the overlay to the first free row from `preferredRow` on, then renumbers densely.
void placeTextOverlay(TimelineState& state, const platform::Uuid& id, int preferredRow);
// Places the dragged text of a finished drag: at its own row when `keepRow`, else at `row`.
void placeDraggedText(TimelineState& state, const ClipDragPlan& plan, int row, bool keepRow);

}  // namespace tavlen::TextOverlayRows
