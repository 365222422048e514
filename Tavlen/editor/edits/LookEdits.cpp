/*
 * Adds, changes and removes the filter looks of a timeline, each of which holds a time range on a
 * numbered layer. A new filter is first built against the current state and then added in a
 * separate call, so the layer chosen for it is only known to be free while the filters stay
 * unchanged in between. Removal renumbers the layers, and changes to an existing filter end with
 * makeSafe.
 */
#include "Tavlen/editor/edits/LookEdits.h"

#include <algorithm>
#include <cmath>

namespace tavlen::LookEdits {

double lookTime(std::optional<double> peekTime, double playhead) {
    // A peek time that is negative or not finite gives 0; it does not fall back to the playhead.
    const double t = peekTime ? *peekTime : playhead;
    return std::isfinite(t) && t > 0 ? t : 0;
}

// With filters on layer 0 from 0 to 3 and on layer 1 from 2 to 5, searching from 0 puts a span of
// 1 to 4 on layer 2. A span of 3 to 6 fits on layer 0, as an overlap of up to 1 ms counts as free.
int freeFilterLayer(const TimelineState& state, int from, double start, double end,
                    const std::optional<platform::Uuid>& excluding) {
    // A layer above every look is always free, so the search ends.
    for (int layer = std::max(from, 0);; ++layer) {
        const bool taken = std::any_of(state.filters.begin(), state.filters.end(), [&](const FilterClip& f) {
            if (f.layer != layer || (excluding && f.id == *excluding)) return false;
            return f.timelineStart < end - 0.001 && f.timelineStart + f.duration > start + 0.001;
        });
        if (!taken) return layer;
    }
}

int firstFreeFilterLayer(const TimelineState& state, double start, double end,
                         const std::optional<platform::Uuid>& excluding) {
    return freeFilterLayer(state, 0, start, end, excluding);
}

void setFilterStart(TimelineState& state, const platform::Uuid& id, double start) {
    for (FilterClip& f : state.filters)
        if (f.id == id) {
            f.timelineStart = start;
            f.makeSafe();
        }
}

FilterClip newFilter(const TimelineState& state, FilterPreset preset, double at) {
    FilterClip f;
    f.preset = preset;
    f.strength = 1;
    f.timelineStart = at;
    f.duration = newLookDuration;
    f.layer = firstFreeFilterLayer(state, at, at + newLookDuration);
    f.isHidden = false;
    return f;
}

void addFilter(TimelineState& state, FilterClip filter) { state.filters.push_back(std::move(filter)); }

void compactFilterLayers(TimelineState& state) { EditTiming::renumberInOrder(state.filters, &FilterClip::layer); }

void removeFilter(TimelineState& state, const platform::Uuid& id) {
    std::erase_if(state.filters, [&](const FilterClip& f) { return f.id == id; });
    compactFilterLayers(state);
}

namespace {
// An unknown id changes nothing. The change runs before makeSafe, so callers may write raw values.
void modifyFilter(TimelineState& state, const platform::Uuid& id, const std::function<void(FilterClip&)>& change) {
    auto it = std::find_if(state.filters.begin(), state.filters.end(), [&](const FilterClip& f) { return f.id == id; });
    if (it == state.filters.end()) return;
    change(*it);
    it->makeSafe();
}
}  // namespace

void setFilterPreset(TimelineState& state, FilterPreset preset, const platform::Uuid& id) {
    modifyFilter(state, id, [&](FilterClip& f) { f.preset = preset; });
}

void setFilterStrength(TimelineState& state, double strength, const platform::Uuid& id) {
    // A slider that yields no number leaves the strength as it was.
    modifyFilter(state, id, [&](FilterClip& f) {
        // Only NaN is held back here; an infinite strength is still written and left to makeSafe.
        if (!std::isnan(strength)) f.strength = strength;
    });
}

std::optional<FilterClip> selectedFilter(const TimelineState& state, const EditSelection& selection) {
    // Yields a copy, and only for a selection of exactly one; an id no longer in the state gives
    // nothing.
    if (selection.filterIDs.size() != 1) return std::nullopt;
    const platform::Uuid id = *selection.filterIDs.begin();
    for (const FilterClip& f : state.filters)
        if (f.id == id) return f;
    return std::nullopt;
}

}  // namespace tavlen::LookEdits
