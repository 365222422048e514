#pragma once
// One picture of a clip's source at a source time: the exact frame when it can be had,
// else the nearest within a tolerance on both sides, with the times asked for and delivered.
// grab() decodes on the calling thread; its callers run it off the main thread.

#include <QImage>

#include <cstdint>
#include <filesystem>

namespace tavlen {

// A media time in 1/600 s, as the frame request states it.
struct SampleTime {
    std::int64_t value = 0;
    std::int32_t timescale = 600;
    bool valid = false;
    bool rounded = false;  // the seconds asked for were not a whole 1/600

    double seconds() const { return static_cast<double>(value) / timescale; }
    // max(seconds, 0) to the nearest 1/600 (halves away from zero); invalid when not finite
    // or out of range.
    static SampleTime fromSeconds(double seconds);
    friend bool operator==(const SampleTime&, const SampleTime&) = default;
};

struct NativeSourceFrameSample {
    QImage image;  // upright (the display matrix applied), standard dynamic range
    SampleTime requestedTime;
    SampleTime actualTime;  // the delivered frame's own time
    bool usedToleranceFallback = false;
    SampleTime usedTolerance;  // zero for an exact frame

    // Throws platform::media::MediaReadError when the tolerant request fails too (a missing
    // file, no video, a time beyond the video).
    static NativeSourceFrameSample grab(const std::filesystem::path& url, double time, double tolerance);
};

}  // namespace tavlen
