/*
 * Turns a clip's volume or volume curve, together with its fades, into ramps on a 1/600 s grid,
 * which Sampler copies into seconds and searches. The search relies on segments being appended in
 * order of start time, so both ways of building the table work from the clip's start to its end.
 */
#include "model/timeline/GainTable.h"

#include "model/timeline/EditClip.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

RationalTime GainTable::mediaTime(double seconds) {
    const double s = seconds > 0 ? seconds : 0.0;  // NaN counts as 0 as well
    return {static_cast<std::int64_t>(std::llround(s * timescale)), timescale};
}

double GainTable::seconds(RationalTime time) {
    return static_cast<double>(time.value) / static_cast<double>(time.timescale);
}

void GainTable::appendInstant(double at, float gain) {
    const RationalTime t = mediaTime(at);
    segments.push_back({t, t, gain, gain});
}

void GainTable::appendRamp(RationalTime start, RationalTime end, float from, float to) {
    segments.push_back({start, end, from, to});
}

GainTable::GainTable(const EditClip& clip, double fadeIn, double fadeOut) {
    if (!clip.volumeCurve.empty()) {
        appendCurve(clip, fadeIn, fadeOut);
        return;
    }
    const float v = static_cast<float>(clip.volume);
    const double ts = clip.timelineStart;
    const double te = ts + clip.timelineDuration();
    appendInstant(ts, fadeIn > 0 ? 0.0f : v);
    if (fadeIn > 0) appendRamp(mediaTime(ts), mediaTime(ts + fadeIn), 0, v);
    const double a = fadeIn > 0 ? ts + fadeIn : ts;
    const double b = fadeOut > 0 ? te - fadeOut : te;
    // The level part between the fades, left out when they fill the clip. A clip from 10 to 15
    // with fades of 1 and 2 gets ramps 10 to 11, 11 to 13 and 13 to 15. The fades must fit the
    // clip together, or these ramps would overlap.
    if (a < b) appendRamp(mediaTime(a), mediaTime(b), v, v);
    if (fadeOut > 0) appendRamp(mediaTime(te - fadeOut), mediaTime(te), v, 0);
}

void GainTable::appendCurve(const EditClip& clip, double fadeIn, double fadeOut) {
    const double length = clip.timelineDuration();
    // Returning early leaves the table empty, which Sampler reads as a gain of 1.
    if (!(length > 0)) return;
    const auto breakpoints = VolumeCurveSampling::gainBreakpoints(clip);
    if (breakpoints.empty()) return;

    // Extra samples across each fade, so the fade multiplies the curve's shape rather
    // than cutting straight through it.
    std::vector<double> times;
    // Room for 17 samples in each of the two fades.
    times.reserve(breakpoints.size() + 34);
    for (const auto& b : breakpoints) times.push_back(b.time);
    if (fadeIn > 0)
        for (int k = 0; k <= 16; ++k) times.push_back(fadeIn * k / 16);
    if (fadeOut > 0)
        for (int k = 0; k <= 16; ++k) times.push_back((length - fadeOut) + fadeOut * k / 16);
    for (double& t : times) t = std::clamp(t, 0.0, length);
    std::sort(times.begin(), times.end());

    const float first = gain(0, breakpoints, fadeIn, fadeOut, length);
    appendInstant(clip.timelineStart, first);
    RationalTime previous = mediaTime(clip.timelineStart);
    float previousGain = first;
    for (double t : times) {
        const float g = gain(t, breakpoints, fadeIn, fadeOut, length);
        const RationalTime current = mediaTime(clip.timelineStart + t);
        // Times that round to the same tick add no ramp, but the later gain is still kept, so the
        // next ramp starts from it and a sudden step in the curve survives.
        if (current.value > previous.value) {
            appendRamp(previous, current, previousGain, g);
            previous = current;
        }
        previousGain = g;
    }
}

float GainTable::gain(double at, const std::vector<VolumeCurveSampling::Breakpoint>& breakpoints, double fadeIn,
                      double fadeOut, double length) {
    // The smaller fade factor applies, not their product. One second into a fade-in of 2 the
    // factor is 0.5, and outside both fades it is 1.
    const double in = (fadeIn > 0 && at < fadeIn) ? std::max(at, 0.0) / fadeIn : 1.0;
    const double out = (fadeOut > 0 && at > length - fadeOut) ? std::min(std::max(length - at, 0.0) / fadeOut, 1.0) : 1.0;
    return static_cast<float>(std::min(in, out) * VolumeCurveSampling::gain(at, breakpoints));
}

GainTable::Sampler::Sampler(const GainTable& table) {
    points.reserve(table.segments.size());
    for (const Segment& s : table.segments) points.push_back({seconds(s.start), seconds(s.end), s.from, s.to});
}

float GainTable::Sampler::value(double at) const noexcept {
    if (points.empty() || at < points.front().start) return 1;
    std::size_t low = 0, high = points.size() - 1;
    while (low < high) {
        // Finds the last point starting at or before `at`, so a ramp wins over an instant with the
        // same start. Rounding the middle up is needed: with low 0 and high 1, a probe of 0 would
        // never move low.
        const std::size_t probe = (low + high + 1) / 2;
        if (points[probe].start > at)
            high = probe - 1;
        else
            low = probe;
    }
    const Point& p = points[low];
    if (at < p.end && p.start < p.end) {
        // A ramp from 0 to 0.8 over 10 to 12 gives fraction 0.25 and gain 0.2 at 10.5.
        const double fraction = (at - p.start) / (p.end - p.start);
        return p.from + (p.to - p.from) * static_cast<float>(fraction);
    }
    return p.to;
}

}  // namespace tavlen
