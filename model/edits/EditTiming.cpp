/*
 * Rewrites a clip found by id and maps playhead times to source times, where keys are stored.
 */
#include "model/edits/EditTiming.h"

#include <cmath>

namespace tavlen::EditTiming {

void updateClip(TimelineState& state, const platform::Uuid& id, const std::function<void(EditClip&)>& change) {
    const auto loc = state.location(id);
    if (!loc) return;
    // The change runs on a copied track, so the state keeps its old clips if it throws.
    std::vector<EditClip> track = state.clips(loc->track);
    change(track[loc->clipIndex]);
    state.setClips(std::move(track), loc->track);
}

bool isPlayheadOnClip(const EditClip& clip, double t) {
    return t >= clip.timelineStart - 0.001 && t <= clip.timelineEnd() + 0.001;
}

// Start 10, source start 4 and speed 2 put playhead 11.5 at 4 + 1.5 × 2 = 7.
double keyTime(const EditClip& clip, double t) { return clip.sourceStart + (t - clip.timelineStart) * clip.speed; }

double keyTolerance(const EditClip& clip, ProjectFrameRate frameRate) {
    const double s = std::fabs(clip.speed);
    return (s > 0.0001 ? s : 0.0001) * frameRate.halfFrameTolerance();  // a NaN speed takes the floor
}

void writeKey(KeyframeTrack& track, double at, double value, double tolerance) {
    for (Keyframe& k : track.keys)
        if (std::fabs(k.time - at) < tolerance) {
            k.value = value;
            return;
        }
    track.keys.push_back(Keyframe{at, value, KeyframeEasing::linear});
    track.sortKeys();
}

}  // namespace tavlen::EditTiming
