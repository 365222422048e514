#pragma once
// Reading a clip's loudness: the plain volume or its volume curve (keys in source seconds,
// values in dB) as decibels at a time, as the linear breakpoints the audio engine plays,
// and as the line and handles drawn on the clip's block. The curve edits live in
// model/edits/VolumeCurveEdits.h.

#include "model/timeline/EditClip.h"
#include "model/timeline/TrackSlot.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace tavlen {
struct TimelineState;
}

namespace tavlen::VolumeCurveSampling {

inline constexpr double floorDB = -60;
inline constexpr double ceilingDB = EditClip::maximumVolumeDecibels;

// A linear gain at a clip-local time (seconds since the clip's start on the timeline).
struct Breakpoint {
    double time = 0;
    double gain = 1;
    friend bool operator==(const Breakpoint&, const Breakpoint&) = default;
};

struct LinePoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const LinePoint&, const LinePoint&) = default;
};

struct HandlePoint {
    std::size_t index = 0;  // key index in the curve
    double x = 0;
    double y = 0;
    friend bool operator==(const HandlePoint&, const HandlePoint&) = default;
};

// The dB heard at a timeline time: the curve's value as it is, else the plain volume
// within floor and ceiling (-60 for a volume that is not a positive number).
double gainDB(double at, const EditClip& clip);
// The curve's dB at a clip-local time within floor and ceiling; 0 without keys or for a
// value that is not finite.
double curveGainDB(double localTime, const EditClip& clip);
// The clip's linear gain over its length in steps of at most 1.5 dB; empty for a clip
// without length; every gain 0 when the clip is muted.
std::vector<Breakpoint> gainBreakpoints(const EditClip& clip);
// Linear interpolation in a breakpoint list; 1 for an empty list, held outside it.
double gain(double at, const std::vector<Breakpoint>& breakpoints);

// The keys bounding the curve at a timeline time: [i - 1, i] between keys, [0] before
// the first, [last] after the last, none without keys.
std::vector<std::size_t> segmentPoints(double at, const EditClip& clip);
// The clean-up of a curve read from a file: keys with a time or value that is not finite
// dropped, values within floor and ceiling, linear easing, sorted by time.
std::vector<Keyframe> sanitizedPoints(std::vector<Keyframe> keys);

// The volume line of a clip block `height` high drawn at `pointsPerSecond`.
std::vector<LinePoint> linePoints(const EditClip& clip, double pointsPerSecond, double height);
// One handle per key on the block (keys more than half a point outside it left out).
std::vector<HandlePoint> handlePoints(const EditClip& clip, double pointsPerSecond, double height);
// The key whose handle is nearest within 7 points (the earlier key on a tie).
std::optional<std::size_t> handleIndex(LinePoint near, const EditClip& clip, double pointsPerSecond, double height);
// Where a dB sits on a block: 3 points from the top at the ceiling, 3 from the bottom at
// the floor; a dB that is not finite sits at 0 dB. gainDB(y, height) inverts it.
double y(double gainDB, double height);
double gainDB(double y, double height);

// Track volumes: the main track's or a lane's linear volume; 1 for a lane that does not
// exist. (Stored through VolumePreviewEdits::setTrackVolume.)
double trackVolume(const TimelineState& state, TrackSlot slot);

}  // namespace tavlen::VolumeCurveSampling
