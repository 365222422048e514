/*
 * Fetches one picture from a video by first asking for the exact time and then probing around it.
 * Times are snapped to whole 1/600 s before they reach the reader, so the search and the reported
 * request use the same value. A result is returned only with a non-null image; otherwise grab()
 * throws.
 */
#include "Tavlen/media/audio/NativeSourceFrameSample.h"

#include "Tavlen/media/read/MediaRead.h"
#include "platform/media/VideoFrameReader.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

SampleTime SampleTime::fromSeconds(double seconds) {
    if (!std::isfinite(seconds)) return {};
    const double t = std::max(seconds, 0.0);
    const double v = std::round(t * 600);
    // Every double below 2^63 fits a signed 64-bit count.
    if (!(v < 9223372036854775808.0)) return {};
    SampleTime time;
    time.value = static_cast<std::int64_t>(v);
    time.valid = true;
    // Compared with the clamped t, so -2 s becomes an exact 0. 0.0333 s gives 19.98, stored as 20
    // and marked rounded.
    time.rounded = time.seconds() != t;
    return time;
}

namespace {
// The flag speaks of a time asked for, so it is cleared on a delivered one.
SampleTime frameTimeOf(double seconds) {
    SampleTime t = SampleTime::fromSeconds(seconds);
    t.rounded = false;
    return t;
}
}  // namespace

NativeSourceFrameSample NativeSourceFrameSample::grab(const std::filesystem::path& url, double time, double tolerance) {
    const SampleTime requested = SampleTime::fromSeconds(time);
    // The 0.001 s floor is 0.6 of a tick and rounds to 1, so a zero tolerance still searches 1/600
    // s.
    const SampleTime window = SampleTime::fromSeconds(std::max(tolerance, 0.001));
    platform::media::VideoFrameReader reader(url);  // throws for a missing file or no video

    double frameTime = 0;
    if (requested.valid) {
        QImage exact = reader.frameAt(requested.seconds(), &frameTime);
        if (!exact.isNull()) return {std::move(exact), requested, frameTimeOf(frameTime), false, SampleTime::fromSeconds(0)};
    }
    // The nearest frame on either side within the tolerance.
    const double t = requested.valid ? requested.seconds() : 0.0;
    const double w = window.seconds();
    // The middle probe steps just inside the end of the video: for t = 10 and a duration of 9.99
    // it asks for 9.989999.
    for (double probe : {t + w, std::min(t, reader.duration()) - 1e-6, t - w}) {
        if (!requested.valid) break;
        QImage image = reader.frameAt(std::max(probe, 0.0), &frameTime);
        if (!image.isNull() && std::fabs(frameTime - t) <= w + 1e-9)
            return {std::move(image), requested, frameTimeOf(frameTime), true, window};
    }
    throw platform::media::MediaReadError("No frame of " + url.filename().string() + " lies within " +
                                          std::to_string(w) + " s of " + std::to_string(t) + " s.");
}

}  // namespace tavlen
