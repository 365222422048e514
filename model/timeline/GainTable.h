#pragma once
// The gain automation of one clip's sound as linear ramps in absolute timeline time
// (volume, fades, volume curve), and the flat sampler of it that the track renderer reads
// on the real-time audio thread.

#include "core/media/ProjectFrameRate.h"
#include "model/timeline/VolumeCurveSampling.h"

#include <vector>

namespace tavlen {

struct EditClip;

struct GainTable {
    // Ramp times are media times at 1/600 s, as the composition's.
    static constexpr std::int32_t timescale = 600;

    struct Segment {
        RationalTime start;
        RationalTime end;  // equal to start for an instant value
        float from = 1;
        float to = 1;
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    std::vector<Segment> segments;

    GainTable() = default;
    // The table of a clip with the fades the configuration decided (seconds): from its
    // volume curve when it has keys, otherwise from its volume.
    GainTable(const EditClip& clip, double fadeIn, double fadeOut);

    void appendCurve(const EditClip& clip, double fadeIn, double fadeOut);

    // Fade factor × breakpoint gain at a time from the clip's start.
    static float gain(double at, const std::vector<VolumeCurveSampling::Breakpoint>& breakpoints, double fadeIn,
                      double fadeOut, double length);

    // Seconds to the nearest 1/600 s; negative seconds count as 0.
    static RationalTime mediaTime(double seconds);
    static double seconds(RationalTime time);

    // One point per table segment, in seconds. value() does a binary search over a flat
    // array: no allocation, no lock, so it may run on the real-time thread.
    struct Sampler {
        struct Point {
            double start = 0;
            double end = 0;
            float from = 1;
            float to = 1;
            friend bool operator==(const Point&, const Point&) = default;
        };

        std::vector<Point> points;

        Sampler() = default;
        explicit Sampler(const GainTable& table);

        // 1 before the first point; between points the last one's `to` holds.
        float value(double at) const noexcept;

        friend bool operator==(const Sampler&, const Sampler&) = default;
    };

    friend bool operator==(const GainTable&, const GainTable&) = default;

private:
    void appendInstant(double at, float gain);
    void appendRamp(RationalTime start, RationalTime end, float from, float to);
};

}  // namespace tavlen
