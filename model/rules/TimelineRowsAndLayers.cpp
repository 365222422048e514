/*
 * Finds rows for text overlays, closes holes in their numbering and puts the clips of overlay and
 * audio lanes in start order. The functions keep no state of their own and work directly on the
 * TimelineState they are given. Row renumbering and lane sorting both look first and return or
 * skip without writing when the order is already right.
 */
#include "model/rules/TimelineRowsAndLayers.h"

#include <algorithm>
#include <map>
#include <set>

namespace tavlen::TimelineRowsAndLayers {

namespace {
constexpr double kClash = 0.001;

// Dense renumbering of the values in use; false when they already are 0...n-1.
bool denseMap(const std::set<int>& used, std::map<int, int>& mapping) {
    // The set is sorted and free of duplicates, so a first value of 0 and a last of size - 1 prove
    // there are no holes. {0, 2, 5} fails that and maps to 0, 1, 2.
    if (used.empty() || (*used.begin() == 0 && *used.rbegin() == static_cast<int>(used.size()) - 1)) return false;
    int next = 0;
    for (int v : used) mapping[v] = next++;
    return true;
}

}  // namespace

int freeTextRow(const TimelineState& state, int wanted, const std::optional<platform::Uuid>& excluding,
                double start, double end) {
    int rowCount = 0;
    // The excluded text still counts towards the rows in use.
    for (const auto& t : state.textOverlays) rowCount = std::max(rowCount, t.row + 1);
    const int from = std::max(wanted, 0);
    for (int row = from; row < rowCount; ++row) {
        // Spans that merely touch do not clash: with a text at 0...2, a span starting at 2 may
        // share its row.
        const bool busy = std::any_of(state.textOverlays.begin(), state.textOverlays.end(), [&](const TextOverlay& t) {
            if (excluding && t.id == *excluding) return false;
            return t.row == row && t.timelineStart < end - kClash && start + kClash < t.timelineStart + t.duration;
        });
        if (!busy) return row;
    }
    // Also reached when `wanted` lies past the last row: asking for row 5 with rows 0 and 1 in use
    // gives 2, so no hole opens.
    return rowCount;
}

void normalizeTextRows(TimelineState& state) {
    std::set<int> used;
    for (const auto& t : state.textOverlays) used.insert(t.row);
    std::map<int, int> mapping;
    if (!denseMap(used, mapping)) return;
    for (auto& t : state.textOverlays) t.row = mapping[t.row];
}

std::vector<EditClip> laneClips(const TimelineState& state) {
    std::vector<EditClip> out;
    for (const auto& lane : state.overlayTracks) out.insert(out.end(), lane.clips.begin(), lane.clips.end());
    for (const auto& lane : state.audioTracks) out.insert(out.end(), lane.clips.begin(), lane.clips.end());
    return out;
}

void sortByTimelineStart(SharedList<EditClip>& clips) {
    clips.stableSort([](const EditClip& a, const EditClip& b) { return a.timelineStart < b.timelineStart; });
}

void sortLaneClips(TimelineState& state) {
    const auto byStart = [](const EditClip& a, const EditClip& b) { return a.timelineStart < b.timelineStart; };
    for (auto* lanes : {&state.overlayTracks, &state.audioTracks})
        for (std::size_t i = 0; i < lanes->size(); ++i) {
            const auto& clips = (*lanes)[i].clips;
            // Checked through const access, so that edit(i) is called only for lanes that are out
            // of order.
            if (std::is_sorted(clips.begin(), clips.end(), byStart)) continue;
            sortByTimelineStart(lanes->edit(i).clips);
        }
}

}  // namespace tavlen::TimelineRowsAndLayers
