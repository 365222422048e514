/*
 * Turns a clip's plain volume or volume curve into decibels, engine gains and drawing coordinates,
 * and maps pointer positions back to decibels and keys. Curve keys lie in source seconds, so
 * clip-local times pass through the clip's start and speed before a lookup, and key times pass
 * back the other way. For playback, gainBreakpoints samples the curve into a list that gain then
 * interpolates; for drawing, the line and the handles share one vertical scale, and hit testing
 * reuses the handles. The functions keep no state and change no clip.
 */
#include "model/timeline/VolumeCurveSampling.h"

#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <cmath>

namespace tavlen::VolumeCurveSampling {

namespace {

// Callers test for finite values first, as a NaN would not be pulled to either bound.
double clampedDB(double db) { return std::clamp(db, floorDB, ceilingDB); }

// The plain volume in dB: -60 for a volume that is not a positive finite number.
double plainVolumeDB(double volume) {
    // The negated comparison also catches NaN. A volume of 0.5 gives about -6 dB, and 0.0001 would
    // give -80, which is raised to the floor.
    if (!(volume > 0) || !std::isfinite(volume)) return floorDB;
    return clampedDB(20 * std::log10(volume));
}

// With a source start of 10 and a speed of 2, local second 3 is source second 16. sourceToLocal
// undoes this and needs a speed other than 0.
double localToSource(const EditClip& clip, double localTime) {
    return clip.sourceStart + localTime * clip.effectiveSpeed();
}

double sourceToLocal(const EditClip& clip, double sourceTime) {
    return (sourceTime - clip.sourceStart) / clip.effectiveSpeed();
}

// Gain of a dB value for the engine: the mute factor m applies to every gain.
double curveLinearGain(double db, double m) {
    if (!std::isfinite(db)) return m;
    // The floor means silence: the formula alone would still give 0.001 at -60 dB.
    if (db <= floorDB) return 0;
    return m * std::min(std::pow(10.0, db / 20), 2.0);
}

// The dB a block draws at a clip-local time: the curve, else the plain volume.
double drawnDB(const EditClip& clip, double localTime) {
    double db = 0;
    if (auto v = clip.volumeCurve.value(localToSource(clip, localTime)))
        db = *v;
    else
        db = plainVolumeDB(clip.volume);
    return std::isfinite(db) ? db : 0.0;
}

}  // namespace

double gainDB(double at, const EditClip& clip) {
    if (auto v = clip.volumeCurve.value(clip.sourceTime(at))) return *v;
    return plainVolumeDB(clip.volume);
}

double curveGainDB(double localTime, const EditClip& clip) {
    // Unlike gainDB, this never falls back to the plain volume, so gainBreakpoints deals with a
    // clip without keys before calling it.
    const auto v = clip.volumeCurve.value(localToSource(clip, localTime));
    if (!v || !std::isfinite(*v)) return 0;
    return clampedDB(*v);
}

std::vector<Breakpoint> gainBreakpoints(const EditClip& clip) {
    const double length = clip.timelineDuration();
    if (!(length > 0)) return {};
    const double m = clip.isMuted ? 0.0 : 1.0;
    // Without keys the linear volume is used as it is, with no trip through decibels and no
    // clamping.
    if (clip.volumeCurve.empty()) return {{0, m * clip.volume}, {length, m * clip.volume}};

    // Each key strictly inside the clip becomes a corner, so no step cuts across a bend in the
    // curve.
    std::vector<double> candidates{0, length};
    for (const Keyframe& k : clip.volumeCurve.keys) {
        const double t = sourceToLocal(clip, k.time);
        if (t > 0 && t < length) candidates.push_back(t);
    }
    std::sort(candidates.begin(), candidates.end());
    std::vector<double> times;
    // Times closer than a nanosecond are merged, which keeps near-empty segments out. If that
    // drops the clip's end, the push after the loop still adds it.
    for (double t : candidates)
        if (times.empty() || t > times.back() + 1e-9) times.push_back(t);

    std::vector<Breakpoint> out;
    for (std::size_t i = 0; i + 1 < times.size(); ++i) {
        const double t0 = times[i], t1 = times[i + 1];
        const double d0 = curveGainDB(t0, clip), d1 = curveGainDB(t1, clip);
        // Rising from -12 to 0 dB takes 12 / 1.5 = 8 steps. A flat stretch gives 0, raised to 1 so
        // that its start is still emitted.
        const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(d1 - d0) / 1.5)));
        // Stops before the segment's end, which the next segment emits as its own start; otherwise
        // each corner would appear twice.
        for (int j = 0; j < n; ++j) {
            const double a = static_cast<double>(j) / n;
            out.push_back({t0 + (t1 - t0) * a, curveLinearGain(d0 + (d1 - d0) * a, m)});
        }
    }
    out.push_back({length, curveLinearGain(curveGainDB(length, clip), m)});
    return out;
}

double gain(double at, const std::vector<Breakpoint>& breakpoints) {
    if (breakpoints.empty()) return 1;
    if (at <= breakpoints.front().time) return breakpoints.front().gain;
    if (at >= breakpoints.back().time) return breakpoints.back().gain;
    // The first breakpoint later than `at`; one exists and is not the first.
    const auto hi = std::upper_bound(breakpoints.begin(), breakpoints.end(), at,
                                     [](double t, const Breakpoint& b) { return t < b.time; });
    const Breakpoint& b = *hi;
    const Breakpoint& a = *(hi - 1);
    const double span = b.time - a.time;
    // Avoids dividing by a span of almost nothing. Otherwise, between gains 1 at 0 s and 0.5 at 2
    // s, second 1 gives 0.75.
    if (span <= 1e-12) return b.gain;
    return a.gain + (b.gain - a.gain) * (at - a.time) / span;
}

std::vector<std::size_t> segmentPoints(double at, const EditClip& clip) {
    const auto& keys = clip.volumeCurve.keys;
    if (keys.empty()) return {};
    const double s = clip.sourceTime(at);
    // Finds the first key later than the source time, which needs keys sorted by time. A key
    // exactly at that time counts as passed: with keys at 1, 3 and 5, time 3 gives [1, 2].
    std::size_t i = 0;
    while (i < keys.size() && !(keys[i].time > s)) ++i;
    if (i == keys.size()) return {keys.size() - 1};
    if (i == 0) return {0};
    return {i - 1, i};
}

std::vector<Keyframe> sanitizedPoints(std::vector<Keyframe> keys) {
    // Must come before the sort, since a NaN time would break the ordering the comparison has to
    // provide. Keys sharing a time are all kept, in their given order.
    std::erase_if(keys, [](const Keyframe& k) { return !std::isfinite(k.time) || !std::isfinite(k.value); });
    for (Keyframe& k : keys) {
        k.value = clampedDB(k.value);
        k.easing = KeyframeEasing::linear;
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    return keys;
}

// At height 66 the scale spans 60 points, from 3 at the ceiling to 63 at the floor. At a height of
// 6 or less everything sits at 3.
double y(double db, double height) {
    const double shown = std::isfinite(db) ? clampedDB(db) : 0.0;
    return 3 + std::max(height - 6, 0.0) * (1 - (shown - floorDB) / (ceilingDB - floorDB));
}

double gainDB(double yValue, double height) {
    // The lower limit of 1 prevents division by zero on a flat block, and the clamp holds
    // positions beyond the margins at the ceiling or floor.
    const double a = std::clamp(1 - (yValue - 3) / std::max(height - 6, 1.0), 0.0, 1.0);
    const double db = a * (ceilingDB - floorDB) + floorDB;
    return std::isfinite(db) ? clampedDB(db) : 0.0;
}

std::vector<LinePoint> linePoints(const EditClip& clip, double pointsPerSecond, double height) {
    const double length = clip.timelineDuration();
    if (!(length > 0) || !(pointsPerSecond > 0)) return {};
    const double right = pointsPerSecond * length;
    std::vector<double> xs{0, right};
    for (const Keyframe& k : clip.volumeCurve.keys) {
        const double x = pointsPerSecond * sourceToLocal(clip, k.time);
        // Strict bounds keep a key at either edge from repeating an end point already in the list.
        if (x > 0 && x < right) xs.push_back(x);
    }
    std::sort(xs.begin(), xs.end());
    std::vector<LinePoint> out;
    out.reserve(xs.size());
    for (double x : xs) out.push_back({x, y(drawnDB(clip, x / pointsPerSecond), height)});
    return out;
}

std::vector<HandlePoint> handlePoints(const EditClip& clip, double pointsPerSecond, double height) {
    const double right = pointsPerSecond * clip.timelineDuration();
    std::vector<HandlePoint> out;
    const auto& keys = clip.volumeCurve.keys;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const double x = pointsPerSecond * sourceToLocal(clip, keys[i].time);
        // Written as negated comparisons so that a NaN position is skipped too. Skipped keys leave
        // gaps in the indices, so use a handle's index, not its place in the list.
        if (!(x >= -0.5) || !(x <= right + 0.5)) continue;
        out.push_back({i, x, y(keys[i].value, height)});
    }
    return out;
}

std::optional<std::size_t> handleIndex(LinePoint near, const EditClip& clip, double pointsPerSecond, double height) {
    std::optional<std::size_t> best;
    double bestDistance = 7;
    for (const HandlePoint& h : handlePoints(clip, pointsPerSecond, height)) {
        const double d = std::hypot(h.x - near.x, h.y - near.y);
        // A handle exactly 7 points away is accepted as the first match; after that only a
        // strictly nearer one replaces it.
        if (d <= bestDistance && (!best || d < bestDistance)) {
            best = h.index;
            bestDistance = d;
        }
    }
    return best;
}

double trackVolume(const TimelineState& state, TrackSlot slot) {
    if (slot.kind == TrackSlot::Kind::main) return state.mainVolume;
    const auto& lanes = slot.kind == TrackSlot::Kind::overlay ? state.overlayTracks : state.audioTracks;
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (slot.index < 0 || static_cast<std::size_t>(slot.index) >= lanes.size()) return 1;
    return lanes[static_cast<std::size_t>(slot.index)].volume;
}

}  // namespace tavlen::VolumeCurveSampling
