/*
 * Measures how far apart a video's keyframes lie, from sample times and sync flags. One entry
 * point queues the read and waits for it, another reads on the calling thread, and both end in the
 * same calculation; a failed read gives no value instead of an exception.
 */
#include "Tavlen/media/ffmpeg/KeyframeInterval.h"

#include "Tavlen/media/read/MediaRead.h"
#include "platform/media/MediaAsset.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

std::optional<double> keyframeIntervalOf(const std::vector<KeyframeSample>& samples) {
    if (samples.empty()) return std::nullopt;
    double largest = -INFINITY;
    std::vector<double> syncTimes;
    std::size_t counted = 0;
    for (const auto& s : samples) {
        if (!std::isfinite(s.presentationTime)) continue;  // an invalid time is not counted
        ++counted;
        largest = std::max(largest, s.presentationTime);
        if (s.isSync) syncTimes.push_back(s.presentationTime);
    }
    if (counted == 0) return std::nullopt;
    // Must come before the gap search, which would give the frame spacing instead of 0 for an
    // all-keyframe file.
    if (syncTimes.size() == counted) return 0.0;
    std::sort(syncTimes.begin(), syncTimes.end());
    // Keyframes at 0, 2 and 7 seconds give 5. The stretch after the last keyframe is not counted.
    if (syncTimes.size() >= 2) {
        double gap = 0;
        for (std::size_t i = 1; i < syncTimes.size(); ++i) gap = std::max(gap, syncTimes[i] - syncTimes[i - 1]);
        return gap;
    }
    // With one keyframe the distance runs to the latest sample; with none, from time zero to it.
    double span = syncTimes.size() == 1 ? largest - syncTimes[0] : largest;
    return span > 0 ? span : 0.0;
}

std::optional<double> readKeyframeInterval(const std::filesystem::path& path, double seconds) {
    try {
        auto timings = platform::media::readVideoSampleTimings(path, seconds);
        if (!timings) return std::nullopt;
        std::vector<KeyframeSample> samples;
        samples.reserve(timings->size());
        for (const auto& t : *timings) samples.push_back({t.presentationTime, t.isSync});
        return keyframeIntervalOf(samples);
    } catch (...) {
        return std::nullopt;  // the measurement never fails a probe
    }
}

std::optional<double> measureKeyframeInterval(const std::filesystem::path& path, double seconds) {
    try {
        // Waiting here for a queued read is why work already on that queue should call
        // readKeyframeInterval directly.
        return run(MediaRead::detail(), [path, seconds] { return readKeyframeInterval(path, seconds); }).get();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace tavlen
