/*
 * Puts track and master volumes, limited to 0 to 2, into a timeline state, and decides when a live
 * drag may be previewed.
 */
#include "model/edits/VolumePreviewEdits.h"

#include "model/timeline/Limit.h"

#include <cmath>

namespace tavlen::VolumePreviewEdits {

double clampedTrackVolume(double value) {
    // Tested before the limit, so an infinite value gives 1 and not 2.
    if (!std::isfinite(value)) return 1;
    return limit(value, 0, 2);
}

void setTrackVolume(TimelineState& state, double volume, TrackSlot slot) {
    const double v = clampedTrackVolume(volume);
    auto lane = [&](SharedList<EditLane>& lanes) {
        if (slot.index >= 0 && static_cast<std::size_t>(slot.index) < lanes.size()) lanes.edit(slot.index).volume = v;
    };
    switch (slot.kind) {
        case TrackSlot::Kind::main: state.mainVolume = v; break;
        case TrackSlot::Kind::overlay: lane(state.overlayTracks); break;
        case TrackSlot::Kind::audio: lane(state.audioTracks); break;
    }
}

void setMasterVolume(TimelineState& state, double volume) { state.masterVolume = clampedTrackVolume(volume); }

bool LiveVolumeThrottle::admit(double now, bool isRebuilding, bool hasEngine) {
    // After a preview at 1.00, a call at 1.04 is refused and one at 1.06 may pass. `last_` starts
    // at 0, so a first call needs `now` above 0.05.
    if (now - last_ <= throttleInterval) return false;
    if (isRebuilding || !hasEngine) return false;
    last_ = now;
    return true;
}

}  // namespace tavlen::VolumePreviewEdits
