#include "Tavlen/media/text/TextOverlayRows.h"

#include "model/rules/TimelineRowsAndLayers.h"

#include <algorithm>

namespace tavlen::TextOverlayRows {

std::vector<TextOverlay> textOverlays(const TimelineState& state, int row) {
    std::vector<TextOverlay> out;
    for (const TextOverlay& t : state.textOverlays)
        if (t.row == row) out.push_back(t);
    return out;
}

std::vector<TextOverlay> textOverlaysByRow(const TimelineState& state) {
    std::vector<TextOverlay> out = state.textOverlays;
    std::stable_sort(out.begin(), out.end(), [](const TextOverlay& a, const TextOverlay& b) { return a.row < b.row; });
    return out;
}

void placeTextOverlay(TimelineState& state, const platform::Uuid& id, int preferredRow) {
    auto it = std::find_if(state.textOverlays.begin(), state.textOverlays.end(),
                           [&](const TextOverlay& t) { return t.id == id; });
    if (it == state.textOverlays.end()) return;
    const std::size_t at = static_cast<std::size_t>(it - state.textOverlays.begin());
    const int row = TimelineRowsAndLayers::freeTextRow(state, preferredRow, id, it->timelineStart,
                                                       it->timelineStart + it->duration);
    state.textOverlays[at].row = row;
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

void repairTextRows(TimelineState& state) {
    if (state.textOverlays.empty()) return;
    const bool allUnplaced = std::all_of(state.textOverlays.begin(), state.textOverlays.end(),
                                         [](const TextOverlay& t) { return t.row == -1; });
    if (allUnplaced) {
        const std::vector<int> rows = TextOverlay::assignRows(state.textOverlays);
        for (std::size_t i = 0; i < rows.size(); ++i) state.textOverlays[i].row = rows[i];
    }
    for (TextOverlay& t : state.textOverlays)
        if (t.row < 0) t.row = 0;
    TimelineRowsAndLayers::normalizeTextRows(state);
}

}  // namespace tavlen::TextOverlayRows
