#include "model/edits/ClipGainEdits.h"

#include "model/edits/EditTiming.h"
#include "model/edits/VolumeCurveEdits.h"

#include <algorithm>
#include <cmath>

namespace tavlen::ClipGainEdits {

using EditTiming::updateClip;

void copyClipGain(TimelineState& state, const platform::Uuid& clipID, const EditClip& from) {
    updateClip(state, clipID, [&](EditClip& c) {
        c.volume = from.volume;
        c.volumeCurve = from.volumeCurve;
    });
}

double gainDecibels(const EditClip& clip, double sourceTime) {
    double db = 0;
    if (auto v = clip.volumeCurve.value(sourceTime))
        db = *v;
    else
        db = 20 * std::log10(clip.volume);
    if (std::isnan(db)) return 0;
    return std::clamp(db, floorDecibels, EditClip::maximumVolumeDecibels);
}

double volumeOfDecibels(double decibels) {
    if (std::isnan(decibels)) return 1;
    if (decibels <= floorDecibels) return 0;
    return std::min(std::pow(10.0, decibels / 20), 2.0);
}

void addVolumePoint(TimelineState& state, const platform::Uuid& clipID, double timelineTime) {
    VolumeCurveEdits::addPoint(state, clipID, timelineTime);
}

void removeVolumePoint(TimelineState& state, const platform::Uuid& clipID, std::size_t index) {
    VolumeCurveEdits::removePoint(state, clipID, index);
}

void clearVolumeCurve(TimelineState& state, const platform::Uuid& clipID) {
    updateClip(state, clipID, [&](EditClip& c) { c.volumeCurve.keys.clear(); });
}

void resetClipGain(TimelineState& state, const platform::Uuid& clipID) {
    updateClip(state, clipID, [&](EditClip& c) {
        c.volumeCurve.keys.clear();
        c.volume = 1;
    });
}

}  // namespace tavlen::ClipGainEdits
