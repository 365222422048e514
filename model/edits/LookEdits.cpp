/*
 * Places looks on layers where their times do not collide, and changes them by id. Both layer
 * searches rest on one overlap test. newFilter picks a free layer but does not insert the look,
 * and addFilter does not check again, so the look should be added before the others change.
 * Changes to an existing look go through updateFilter, and removal ends by renumbering the layers.
 */
#include "model/edits/LookEdits.h"

#include "model/rules/TimelineRowSpec.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace tavlen::LookEdits {

double lookTime(std::optional<double> peekTime, double playhead) {
    const double t = peekTime ? *peekTime : playhead;
    // An unusable hovered time gives 0 too; it does not fall back to the playhead.
    return std::isfinite(t) && t > 0 ? t : 0;
}

namespace {

// A look blocks start...end on its layer when they overlap by 1 ms or more.
bool blocks(const FilterClip& f, double start, double end) {
    // With a look at 0...3, the range 3...6 is free because 3 is not below 2.999, while 2.9...6 is
    // blocked.
    return end - 0.001 > f.timelineStart && start < f.timelineStart + f.duration - 0.001;
}

bool layerFree(const TimelineState& state, int layer, double start, double end,
               const std::optional<platform::Uuid>& excluding) {
    return std::none_of(state.filters.begin(), state.filters.end(), [&](const FilterClip& f) {
        // `excluding` lets a look that is being moved ignore its own present place.
        return f.layer == layer && !(excluding && f.id == *excluding) && blocks(f, start, end);
    });
}

}  // namespace

int firstFreeFilterLayer(const TimelineState& state, double start, double end,
                         const std::optional<platform::Uuid>& excluding) {
    // A layer above every look is free, so the search ends; each look blocks one layer at most.
    for (int layer = 0;; ++layer)
        if (layerFree(state, layer, start, end, excluding)) return layer;
}

int freeFilterLayer(const TimelineState& state, int from, double start, double end) {
    const int limit = TimelineRows::filterLayerCount(state);
    for (int layer = std::max(from, 0); layer < limit; ++layer)
        if (layerFree(state, layer, start, end, std::nullopt)) return layer;
    // Also the answer when `from` is already past the limit: from 5 with a limit of 3 gives 3, so
    // no gap of empty layers opens.
    return limit;
}

void updateFilter(TimelineState& state, const platform::Uuid& id, const std::function<void(FilterClip&)>& change) {
    auto it = std::find_if(state.filters.begin(), state.filters.end(), [&](const FilterClip& f) { return f.id == id; });
    if (it == state.filters.end()) return;
    // `change` must not add or remove looks in the state, because the iterator into the list is
    // used again right after it.
    change(*it);
    it->makeSafe();
}

void setFilterStart(TimelineState& state, const platform::Uuid& id, double start) {
    updateFilter(state, id, [start](FilterClip& f) { f.timelineStart = start; });
}

FilterClip newFilter(const TimelineState& state, FilterPreset preset, double at) {
    FilterClip f;
    f.preset = preset;
    f.strength = 1;
    f.timelineStart = at;
    f.duration = newLookDuration;
    // The range tested must match the start and duration set above, or the chosen layer could turn
    // out to be taken.
    f.layer = firstFreeFilterLayer(state, at, at + newLookDuration);
    f.isHidden = false;
    return f;
}

void addFilter(TimelineState& state, FilterClip filter) { state.filters.push_back(std::move(filter)); }

void compactFilterLayers(TimelineState& state) {
    std::set<int> used;
    for (const FilterClip& f : state.filters) used.insert(f.layer);
    // Already 0...n-1: nothing to do. The lowest layer is looked at too, so that {-1, 1}
    // (highest = count - 1) is not taken for compact.
    if (used.empty() || (*used.begin() == 0 && *used.rbegin() == static_cast<int>(used.size()) - 1)) return;
    std::map<int, int> position;
    // The set is in ascending order and the size is read before the insertion, so layers {-1, 1,
    // 4} become 0, 1 and 2. Looks that share a layer still share one afterwards.
    for (int layer : used) position.emplace(layer, static_cast<int>(position.size()));
    for (FilterClip& f : state.filters) f.layer = position[f.layer];
}

void removeFilter(TimelineState& state, const platform::Uuid& id) {
    std::erase_if(state.filters, [&](const FilterClip& f) { return f.id == id; });
    compactFilterLayers(state);
}

void setFilterPreset(TimelineState& state, FilterPreset preset, const platform::Uuid& id) {
    updateFilter(state, id, [&](FilterClip& f) { f.preset = preset; });
}

void setFilterStrength(TimelineState& state, double strength, const platform::Uuid& id) {
    // A slider that yields no number leaves the strength as it was.
    updateFilter(state, id, [&](FilterClip& f) {
        if (!std::isnan(strength)) f.strength = strength;
    });
}

std::optional<FilterClip> selectedFilter(const TimelineState& state, const EditSelection& selection) {
    if (selection.filterIDs.size() != 1) return std::nullopt;
    const platform::Uuid id = *selection.filterIDs.begin();
    for (const FilterClip& f : state.filters)
        if (f.id == id) return f;
    // Reached when the selected id no longer belongs to a look in the state.
    return std::nullopt;
}

}  // namespace tavlen::LookEdits
