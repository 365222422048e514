#pragma once
// Text overlays and rolling numbers: the overlays the add commands create, placing them on
// a row of their own, removing them with the rows renumbered, and the overlays shown at a
// time.

#include "model/edits/EditTiming.h"

#include <vector>

namespace tavlen::TextOverlayEdits {

// A plain text at the playhead: empty, 3 s, centred, 0.8 of the canvas wide.
TextOverlay newText(double playhead);
// A rolling number at the playhead: 4 s, counting 0 to 100 in 1.5 s with grouping.
TextOverlay newNumberRoll(double playhead);

// One more than the highest row in use; 0 without overlays.
int textRowCount(const TimelineState& state);
// Gives the overlay the row below every row in use and appends it.
void appendTextOverlayOnNewRow(TimelineState& state, TextOverlay overlay);
// Renumbers the rows in use to 0, 1, 2 ... in their order.
void normalizeTextRows(TimelineState& state);
// Removes every overlay with the id, then renumbers the rows (also when none had it).
void removeTextOverlay(TimelineState& state, const platform::Uuid& id);
// The change of one overlay, normalised afterwards; the inspector's controls and the live
// steps of a gesture run it.
StateEdit modifyTextChange(const platform::Uuid& id, std::function<void(TextOverlay&)> change);

// Overlays that are not hidden, ordered by row and then by list order.
std::vector<TextOverlay> visibleTextOverlays(const TimelineState& state);
// Those of them shown at t (start included, end not).
std::vector<TextOverlay> textOverlaysAt(const TimelineState& state, double t);

}  // namespace tavlen::TextOverlayEdits
