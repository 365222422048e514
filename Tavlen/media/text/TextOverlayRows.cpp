/*
 * Changes an overlay's row in the timeline state in place. A finished drag is resolved from plan
 * member to overlay and then goes through the same placement as a direct request, and an id that
 * matches nothing leaves the state untouched.
 */
#include "Tavlen/media/text/TextOverlayRows.h"

#include "model/rules/TimelineRowsAndLayers.h"

#include <algorithm>

namespace tavlen::TextOverlayRows {

void placeTextOverlay(TimelineState& state, const platform::Uuid& id, int preferredRow) {
    auto it = std::find_if(state.textOverlays.begin(), state.textOverlays.end(),
                           [&](const TextOverlay& t) { return t.id == id; });
    if (it == state.textOverlays.end()) return;
    const std::size_t at = static_cast<std::size_t>(it - state.textOverlays.begin());
    // The row is sought for the overlay's whole span: a start of 2 and a duration of 3 ask about 2
    // to 5.
    const int row = TimelineRowsAndLayers::freeTextRow(state, preferredRow, id, it->timelineStart,
                                                       it->timelineStart + it->duration);
    state.textOverlays[at].row = row;
    // Renumbering runs last, so the final row can differ from the one just stored.
    TimelineRowsAndLayers::normalizeTextRows(state);
}

void placeDraggedText(TimelineState& state, const ClipDragPlan& plan, int row, bool keepRow) {
    auto member = std::find_if(plan.members.begin(), plan.members.end(),
                               [&](const ClipDragPlan::Member& m) { return m.id == plan.draggedID; });
    if (member == plan.members.end() || member->kind != ClipDragPlan::Member::Kind::text) return;
    auto text = std::find_if(state.textOverlays.begin(), state.textOverlays.end(),
                             [&](const TextOverlay& t) { return t.id == member->id; });
    if (text == state.textOverlays.end()) return;
    placeTextOverlay(state, text->id, keepRow ? text->row : row);
}

}  // namespace tavlen::TextOverlayRows
