/*
 * Changes a clip's volume, either through the keys of its curve or through its plain volume. Keys
 * hold source times and decibels, while callers give timeline times, so positions are converted
 * through the clip and tolerances are scaled by its speed. The plain volume is a linear factor,
 * converted to decibels and back when it is shifted. The functions in `VolumeCurveEdits` find the
 * clip by id and pass it to the clip-level ones, with the arguments in another order.
 */
#include "model/edits/VolumeCurveEdits.h"

#include "model/edits/ClipGainEdits.h"
#include "model/edits/EditTiming.h"
#include "model/timeline/VolumeCurveSampling.h"

#include <algorithm>
#include <cmath>

namespace tavlen::VolumeCurveSampling {

namespace {

double storedDB(double db) { return std::isfinite(db) ? std::clamp(db, floorDB, ceilingDB) : 0.0; }

// Source seconds per timeline second, regardless of direction and never zero, so the distances
// built from it stay positive.
double speedFloor(const EditClip& clip) {
    const double s = std::fabs(clip.speed);
    return s > 1e-4 ? s : 1e-4;  // a NaN speed takes the floor
}

// A negative duration counts as zero, so the end does not fall before the start, as `std::clamp`
// requires.
double sourceEnd(const EditClip& clip) { return clip.sourceStart + std::max(clip.sourceDuration, 0.0); }

}  // namespace

void addPoint(double at, EditClip& clip) {
    double s = EditTiming::finiteOr(clip.sourceTime(at), clip.sourceStart);
    s = std::clamp(s, clip.sourceStart, sourceEnd(clip));
    // The gain is read before the key goes in and at the clamped position, so it is the level of
    // the curve as it stood.
    const double db = storedDB(gainDB(clip.timelineTime(s), clip));
    // In source time: at speed 2 the 0.5 ms become 0.001 s.
    const double tolerance = 5e-4 * speedFloor(clip);
    auto& keys = clip.volumeCurve.keys;
    for (Keyframe& k : keys)
        if (std::fabs(k.time - s) < tolerance) {
            k.value = db;
            return;
        }
    keys.push_back({s, db, KeyframeEasing::linear});
    clip.volumeCurve.sortKeys();
}

void removePoint(std::size_t index, EditClip& clip) {
    auto& keys = clip.volumeCurve.keys;
    if (index >= keys.size()) return;
    // The clip keeps sounding at the level its last point gave it; a point without a level
    // leaves it at unity.
    if (keys.size() == 1)
        clip.volume = std::isfinite(keys[0].value) ? ClipGainEdits::volumeOfDecibels(std::min(keys[0].value, ceilingDB)) : 1.0;
    keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(index));
    clip.volumeCurve.sortKeys();
}

void movePoint(std::size_t index, double to, double db, EditClip& clip) {
    auto& keys = clip.volumeCurve.keys;
    if (index >= keys.size()) return;
    const double gap = 1e-3 * speedFloor(clip);
    // With keys at 1, 2 and 3 s and speed 1, the middle one can go from 1.001 to 2.999 if the
    // source window allows, so a drag to 5 stops at 2.999 and the index still names the same key.
    double lower = clip.sourceStart, upper = sourceEnd(clip);
    if (index > 0) lower = std::max(lower, keys[index - 1].time + gap);
    if (index + 1 < keys.size()) upper = std::min(upper, keys[index + 1].time - gap);
    const double s = clip.sourceTime(to);
    // Neighbours less than two gaps apart leave no room; the key then keeps its time but still
    // takes the new level.
    if (lower <= upper && std::isfinite(s)) keys[index].time = std::clamp(s, lower, upper);
    keys[index].value = storedDB(db);
    clip.volumeCurve.sortKeys();
}

void shiftGain(const std::vector<std::size_t>& points, double byDB, EditClip& clip) {
    // Without this, `storedDB` would turn the listed keys into 0 dB.
    if (!std::isfinite(byDB)) return;
    auto& keys = clip.volumeCurve.keys;
    if (!points.empty()) {
        // Each key is limited on its own, so keys that reach the floor or ceiling lose their
        // distance to the others.
        for (std::size_t i : points)
            if (i < keys.size()) keys[i].value = storedDB(keys[i].value + byDB);
        clip.volumeCurve.sortKeys();
        return;
    }
    // A silent or non-finite volume starts from the floor, as zero has no finite logarithm. A sum
    // at the floor is stored as exactly 0, and other results are capped at 2.
    const double base = clip.volume > 0 && std::isfinite(clip.volume) ? 20 * std::log10(clip.volume) : floorDB;
    const double sum = std::clamp(std::clamp(base, floorDB, ceilingDB) + byDB, floorDB, ceilingDB);
    if (!std::isfinite(sum))
        clip.volume = 1;
    else
        clip.volume = sum <= floorDB ? 0.0 : std::min(std::pow(10.0, sum / 20), 2.0);
}

}  // namespace tavlen::VolumeCurveSampling

namespace tavlen::VolumeCurveEdits {

void addPoint(TimelineState& state, const platform::Uuid& clipID, double at) {
    EditTiming::updateClip(state, clipID, [&](EditClip& c) { VolumeCurveSampling::addPoint(at, c); });
}

void removePoint(TimelineState& state, const platform::Uuid& clipID, std::size_t index) {
    EditTiming::updateClip(state, clipID, [&](EditClip& c) { VolumeCurveSampling::removePoint(index, c); });
}

void movePoint(TimelineState& state, const platform::Uuid& clipID, std::size_t index, double to, double gainDB) {
    EditTiming::updateClip(state, clipID, [&](EditClip& c) { VolumeCurveSampling::movePoint(index, to, gainDB, c); });
}

void shiftGain(TimelineState& state, const platform::Uuid& clipID, const std::vector<std::size_t>& points,
               double byDB) {
    EditTiming::updateClip(state, clipID, [&](EditClip& c) { VolumeCurveSampling::shiftGain(points, byDB, c); });
}

void setClipVolume(TimelineState& state, const platform::Uuid& clipID, const EditClip& from) {
    EditTiming::updateClip(state, clipID, [&](EditClip& c) {
        // Only these two fields are taken, so other differences between `from` and the clip are
        // ignored.
        c.volume = from.volume;
        c.volumeCurve = from.volumeCurve;
    });
}

}  // namespace tavlen::VolumeCurveEdits
