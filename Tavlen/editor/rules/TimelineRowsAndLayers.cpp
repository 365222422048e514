/*
 * Finds free rows for texts and free layers for looks, closes gaps in their numbering, and lists
 * or sorts the clips of the overlay and audio lanes. The searches count a place as free when what
 * is there overlaps the wanted time by no more than kClash. They only read the state and return a
 * number, so placing the item is up to the caller. Both renumbering functions rely on denseMap,
 * which leaves the order of the rows or layers as it was.
 */
#include "Tavlen/editor/rules/TimelineRowsAndLayers.h"

#include <algorithm>
#include <map>
#include <set>

namespace tavlen::TimelineRowsAndLayers {

namespace {
constexpr double kClash = 0.001;

// Dense renumbering of the values in use; false when they already are 0...n-1.
bool denseMap(const std::set<int>& used, std::map<int, int>& mapping) {
    // The values are distinct and taken to be 0 or more, so a largest value of size - 1 means
    // there is no gap. For {0, 2, 5} the largest is 5 and not 2, and the mapping turns 0, 2, 5
    // into 0, 1, 2.
    if (used.empty() || *used.rbegin() == static_cast<int>(used.size()) - 1) return false;
    int next = 0;
    for (int v : used) mapping[v] = next++;
    return true;
}

bool filterLayerFree(const TimelineState& state, int layer, double start, double end,
                     const std::optional<platform::Uuid>& excluding) {
    return std::none_of(state.filters.begin(), state.filters.end(), [&](const FilterClip& f) {
        if (excluding && f.id == *excluding) return false;
        // A look over 0...2 does not clash with a longer range starting at 1.9995, since 1.9995 is
        // not below 1.999; one starting at 1.9 does.
        return f.layer == layer && f.timelineStart < end - kClash && start < f.timelineStart + f.duration - kClash;
    });
}
}  // namespace

int freeTextRow(const TimelineState& state, int wanted, const std::optional<platform::Uuid>& excluding,
                double start, double end) {
    // The excluded text still counts towards the number of rows, though it blocks none of them in
    // the loop.
    int rowCount = 0;
    for (const auto& t : state.textOverlays) rowCount = std::max(rowCount, t.row + 1);
    const int from = std::max(wanted, 0);
    for (int row = from; row < rowCount; ++row) {
        const bool busy = std::any_of(state.textOverlays.begin(), state.textOverlays.end(), [&](const TextOverlay& t) {
            if (excluding && t.id == *excluding) return false;
            return t.row == row && t.timelineStart < end - kClash && start + kClash < t.timelineStart + t.duration;
        });
        if (!busy) return row;
    }
    // Also reached when the wanted row lies past those in use: with 3 rows a wanted 7 gives 3,
    // which leaves no gap.
    return rowCount;
}

void normalizeTextRows(TimelineState& state) {
    std::set<int> used;
    for (const auto& t : state.textOverlays) used.insert(t.row);
    std::map<int, int> mapping;
    if (!denseMap(used, mapping)) return;
    for (auto& t : state.textOverlays) t.row = mapping[t.row];
}

void modifyFilter(TimelineState& state, const platform::Uuid& id, const std::function<void(FilterClip&)>& change) {
    auto it = std::find_if(state.filters.begin(), state.filters.end(), [&](const FilterClip& f) { return f.id == id; });
    if (it == state.filters.end()) return;
    change(*it);
    // Runs after the callback so that it works on the values the callback left.
    it->makeSafe();
}

void compactFilterLayers(TimelineState& state) {
    std::set<int> used;
    for (const auto& f : state.filters) used.insert(f.layer);
    std::map<int, int> mapping;
    if (!denseMap(used, mapping)) return;
    for (auto& f : state.filters) f.layer = mapping[f.layer];
}

int highestFilterLayer(const TimelineState& state) {
    int n = 0;
    for (const auto& f : state.filters) n = std::max(n, f.layer + 1);
    return n;
}

int firstFreeFilterLayer(const TimelineState& state, double start, double end,
                         const std::optional<platform::Uuid>& excluding) {
    // The loop needs no upper bound: a layer above the highest one in use holds no look and is
    // therefore free.
    for (int layer = 0;; ++layer)
        if (filterLayerFree(state, layer, start, end, excluding)) return layer;
}

int firstFreeFilterLayerFrom(const TimelineState& state, int layer, double start, double end) {
    const int count = highestFilterLayer(state);
    for (int l = std::max(layer, 0); l < count; ++l)
        if (filterLayerFree(state, l, start, end, std::nullopt)) return l;
    return count;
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
            // The order is tested through a const reference, so a lane already in order never goes
            // through edit(i).
            if (std::is_sorted(clips.begin(), clips.end(), byStart)) continue;
            sortByTimelineStart(lanes->edit(i).clips);
        }
}

}  // namespace tavlen::TimelineRowsAndLayers
