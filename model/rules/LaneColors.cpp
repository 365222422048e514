/*
 * Answers palette lookups without changing the state, and separately stores indices for lanes that
 * lack one. Overlay and audio lanes are numbered independently, so an audio lane can share an
 * index with an overlay lane or the main track.
 */
#include "model/rules/LaneColors.h"

#include "model/timeline/TimelineState.h"

#include <set>

namespace tavlen::LaneColors {

int colorIndex(const TimelineState& state, TrackSlot slot) {
    if (slot.kind == TrackSlot::Kind::main) return 0;
    const auto& lanes = slot.kind == TrackSlot::Kind::overlay ? state.overlayTracks : state.audioTracks;
    if (slot.index < 0 || static_cast<std::size_t>(slot.index) >= lanes.size()) return 0;
    const EditLane& lane = lanes[static_cast<std::size_t>(slot.index)];
    if (lane.colorIndex) return *lane.colorIndex;
    // Nothing is written back here: the overlay lane at position 2 reports 3, the audio lane at
    // position 2 reports 2.
    return slot.kind == TrackSlot::Kind::overlay ? slot.index + 1 : slot.index;
}

void assignMissing(TimelineState& state) {
    std::set<int> overlayReserved{0};
    EditLane::assignMissingColorIndices(state.overlayTracks, overlayReserved);
    std::set<int> audioReserved;
    EditLane::assignMissingColorIndices(state.audioTracks, audioReserved);
}

}  // namespace tavlen::LaneColors
