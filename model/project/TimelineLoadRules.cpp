/*
 * Tidies a decoded timeline in place: text rows are filled in and closed up, main clips ordered,
 * and lane colours left to LaneColors.
 */
#include "model/project/TimelineLoadRules.h"

#include "model/rules/LaneColors.h"

#include <algorithm>
#include <map>
#include <set>

namespace tavlen::TimelineLoadRules {

void assignMissingTextRows(TimelineState& state) {
    auto& texts = state.textOverlays;
    if (texts.empty()) return;
    bool noneStored = std::all_of(texts.begin(), texts.end(), [](const TextOverlay& t) { return t.row == -1; });
    // New rows are worked out only when no overlay has one; a single stored row keeps the stored
    // layout.
    if (noneStored) {
        std::vector<int> rows = TextOverlay::assignRows(texts);
        for (std::size_t i = 0; i < texts.size() && i < rows.size(); ++i) texts[i].row = rows[i];
    } else {
        for (TextOverlay& t : texts)
            if (t.row < 0) t.row = 0;
    }
    // The set is sorted and holds each row once, so rows 5, 2, 5 become 1, 0, 1.
    std::set<int> used;
    for (const TextOverlay& t : texts) used.insert(t.row);
    std::map<int, int> renumbered;
    int next = 0;
    for (int r : used) renumbered[r] = next++;
    for (TextOverlay& t : texts) t.row = renumbered[t.row];
}

void sortMainTrackByStart(TimelineState& state) {
    auto byStart = [](const EditClip& a, const EditClip& b) { return a.timelineStart < b.timelineStart; };
    state.mainClips.stableSort(byStart);
}

void assignLaneColors(TimelineState& state) { LaneColors::assignMissing(state); }

}  // namespace tavlen::TimelineLoadRules
