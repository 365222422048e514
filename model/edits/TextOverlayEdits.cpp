/*
 * Creates text overlays, keeps their rows in order and picks the ones to show. New overlays share
 * one set of defaults, and a rolling number is the same overlay with `number` filled in. Adding
 * takes the row after the highest, removing closes the gaps, and the queries read rows as the
 * drawing order.
 */
#include "model/edits/TextOverlayEdits.h"

#include <algorithm>
#include <cmath>

namespace tavlen::TextOverlayEdits {

namespace {

TextOverlay newOverlay(double playhead, double duration) {
    TextOverlay t;
    t.text.clear();
    // A playhead that is not a usable time still lands the text at the start.
    t.timelineStart = std::isfinite(playhead) && playhead > 0 ? playhead : 0;
    t.duration = duration;
    t.centerX = t.centerY = 0.5;
    t.boxWidth = 0.8;
    t.rotationDegrees = 0;
    t.style = TextStyle::defaultValue();
    t.animation = TextAnimation{};
    t.number.reset();
    t.isHidden = false;
    t.markers.clear();
    return t;
}

}  // namespace

TextOverlay newText(double playhead) { return newOverlay(playhead, 3.0); }

TextOverlay newNumberRoll(double playhead) {
    TextOverlay t = newOverlay(playhead, 4.0);
    NumberRoll roll;
    roll.from = 0;
    roll.to = 100;
    roll.fractionDigits = 0;
    roll.groupsThousands = true;
    roll.style = NumberRollStyle::count;
    roll.duration = 1.5;
    roll.delay = 0;
    t.number = roll;
    return t;
}

int textRowCount(const TimelineState& state) {
    // Starting at -1 makes an empty list give 0. Rows 0 and 2 give 3, not 2, so a gap cannot make
    // a new overlay share a row.
    int highest = -1;
    for (const TextOverlay& t : state.textOverlays) highest = std::max(highest, t.row);
    return highest + 1;
}

void appendTextOverlayOnNewRow(TimelineState& state, TextOverlay overlay) {
    overlay.row = textRowCount(state);
    state.textOverlays.push_back(std::move(overlay));
}

void normalizeTextRows(TimelineState& state) { EditTiming::renumberInOrder(state.textOverlays, &TextOverlay::row); }

void removeTextOverlay(TimelineState& state, const platform::Uuid& id) {
    std::erase_if(state.textOverlays, [&](const TextOverlay& t) { return t.id == id; });
    normalizeTextRows(state);
}

StateEdit modifyTextChange(const platform::Uuid& id, std::function<void(TextOverlay&)> change) {
    // `id` and `change` are captured by value because the edit may run after the caller's
    // arguments are gone.
    return [id, change = std::move(change)](TimelineState& s) { s.modifyText(id, change); };
}

std::vector<TextOverlay> visibleTextOverlays(const TimelineState& state) {
    std::vector<TextOverlay> out;
    for (const TextOverlay& t : state.textOverlays)
        if (!t.isHidden) out.push_back(t);
    // The sort must be stable so that overlays on the same row stay in list order.
    std::stable_sort(out.begin(), out.end(), [](const TextOverlay& a, const TextOverlay& b) { return a.row < b.row; });
    return out;
}

std::vector<TextOverlay> textOverlaysAt(const TimelineState& state, double t) {
    std::vector<TextOverlay> out;
    // The loop keeps the returned temporary list alive, so its elements can be moved out. A text
    // at 2 s lasting 3 s shows at 2 but no longer at 5.
    for (TextOverlay& o : visibleTextOverlays(state))
        if (o.timelineStart <= t && t < o.timelineStart + o.duration) out.push_back(std::move(o));
    return out;
}

}  // namespace tavlen::TextOverlayEdits
