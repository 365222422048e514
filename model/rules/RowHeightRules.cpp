/*
 * Finds and bounds the heights of track rows. A slot is first resolved to a key, and the key is
 * then looked up in the stored heights, falling back to a default chosen by the slot's kind.
 * Nothing is stored here; the bounding functions return values for the caller to keep.
 */
#include "model/rules/RowHeightRules.h"

#include "model/timeline/TimelineRowHeights.h"
#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <cmath>

namespace tavlen::RowHeightRules {

double minimum(TrackRowKind kind) { return kind == TrackRowKind::audio ? audioMinimum : videoMinimum; }

std::optional<double> clamped(double height, TrackRowKind kind) {
    // std::clamp would hand a NaN straight through, so non-finite heights are refused first.
    if (!std::isfinite(height)) return std::nullopt;
    return std::clamp(height, minimum(kind), maximum);
}

std::optional<TimelineRowHeightKey> key(const TimelineState& state, TrackSlot slot) {
    if (slot.kind == TrackSlot::Kind::main) return TimelineRowHeightKey::main();
    const auto& lanes = slot.kind == TrackSlot::Kind::overlay ? state.overlayTracks : state.audioTracks;
    if (slot.index < 0 || static_cast<std::size_t>(slot.index) >= lanes.size()) return std::nullopt;
    return TimelineRowHeightKey::forLane(lanes[static_cast<std::size_t>(slot.index)].id);
}

// With 90 stored for one lane, a uniform height of 60 and a fallback of 54, that lane gets 90 and
// other lanes 60; a missing key skips even the uniform height and gets 54.
double height(const TimelineRowHeights& heights, const std::optional<TimelineRowHeightKey>& key, double fallback) {
    if (!key) return fallback;
    if (key->isMain()) {
        if (heights.main) return *heights.main;
    } else if (auto it = heights.lanes.find(*key->lane); it != heights.lanes.end()) {
        return it->second;
    }
    return heights.uniform ? *heights.uniform : fallback;
}

double trackRowHeight(const TimelineState& state, const TimelineRowHeights& heights, TrackSlot slot,
                      const DefaultHeights& defaults) {
    const double fallback = slot.kind == TrackSlot::Kind::audio ? defaults.audio : defaults.video;
    return height(heights, key(state, slot), fallback);
}

std::optional<TimelineRowHeights> uniform(double h) {
    if (!std::isfinite(h)) return std::nullopt;
    TimelineRowHeights r;
    // One height serves both kinds, so the higher video minimum applies: 22 becomes 28, though an
    // audio row's own height could be 22.
    r.uniform = std::clamp(h, videoMinimum, maximum);
    return r;
}

}  // namespace tavlen::RowHeightRules
