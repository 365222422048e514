#pragma once
// The values a live volume drag lets the user hear before it lands: a track's or the
// master volume on a copy of the state, at most one preview per 0.05 s.

#include "model/timeline/TimelineState.h"

#include <optional>

namespace tavlen::VolumePreviewEdits {

inline constexpr double throttleInterval = 0.05;

// Not finite: 1; then within 0...2.
double clampedTrackVolume(double value);
// The main track's volume or the lane's; an out-of-range lane changes nothing.
void setTrackVolume(TimelineState& state, double volume, TrackSlot slot);
void setMasterVolume(TimelineState& state, double volume);

// The 0.05 s throttle shared by the track and master previews. A preview is let through
// only when more than 0.05 s passed since the last one, no preview rebuild runs and an
// audio engine exists; a dropped preview keeps the last time.
class LiveVolumeThrottle {
public:
    bool admit(double now, bool isRebuilding, bool hasEngine);
    double lastPreview() const { return last_; }

private:
    double last_ = 0;
};

}  // namespace tavlen::VolumePreviewEdits
