/*
 * Reads and changes a clip's loudness, held as a plain volume factor and a curve of decibel points
 * at source times. Where the curve yields a value it wins over the factor, and the edits convert
 * between the two scales so that adding or removing points carries the level over. The changes go
 * through updateClip.
 */
#include "Tavlen/editor/edits/ClipGainEdits.h"

#include "Tavlen/editor/edits/EditTiming.h"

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
    // A volume of 0.5 gives about -6.02 dB. Zero gives minus infinity, which the clamp lifts to
    // the floor; a negative volume gives NaN, read here as 0 dB.
    if (std::isnan(db)) return 0;
    return std::clamp(db, floorDecibels, EditClip::maximumVolumeDecibels);
}

double volumeOfDecibels(double decibels) {
    if (std::isnan(decibels)) return 1;
    if (decibels <= floorDecibels) return 0;
    return std::min(std::pow(10.0, decibels / 20), 2.0);
}

void addVolumePoint(TimelineState& state, const platform::Uuid& clipID, double timelineTime) {
    updateClip(state, clipID, [&](EditClip& c) {
        const double end = c.sourceStart + std::max(c.sourceDuration, 0.0);
        double s = EditTiming::finiteOr(c.sourceTime(timelineTime), c.sourceStart);
        s = std::clamp(s, c.sourceStart, end);
        const double db = gainDecibels(c, s);
        const double speed = std::fabs(c.speed);
        // Key times are source times, so half a millisecond is scaled by speed: at speed 2, a key
        // within 0.001 s is overwritten instead of gaining a near twin.
        const double tolerance = 0.0005 * (speed > 0.0001 ? speed : 0.0001);
        for (Keyframe& k : c.volumeCurve.keys)
            if (std::fabs(k.time - s) <= tolerance) {
                k.value = db;
                return;
            }
        c.volumeCurve.keys.push_back(Keyframe{s, db, KeyframeEasing::linear});
        c.volumeCurve.sortKeys();
    });
}

void removeVolumePoint(TimelineState& state, const platform::Uuid& clipID, std::size_t index) {
    updateClip(state, clipID, [&](EditClip& c) {
        auto& keys = c.volumeCurve.keys;
        if (index >= keys.size()) return;
        const double db = keys[index].value;
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(index));
        // Without points the plain volume counts again, so it takes over the last point's level.
        if (keys.empty()) c.volume = volumeOfDecibels(db);
    });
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
