#pragma once
// The longest distance between two consecutive keyframes in the first seconds of a file's
// first video track, read from compressed samples without decoding.
#include <filesystem>
#include <optional>
#include <vector>

namespace tavlen {

struct KeyframeSample {
    double presentationTime = 0;
    bool isSync = false;
};

// Blocks the calling thread while the read runs on the detail media-read queue. Nothing when
// the file has no readable video track or no sample in the window; 0 for an all-keyframe file.
std::optional<double> measureKeyframeInterval(const std::filesystem::path& path, double seconds);
// The same read on the calling thread, for work already running on a media-read queue.
std::optional<double> readKeyframeInterval(const std::filesystem::path& path, double seconds);

// The measurement over samples already read (presentation order not required).
std::optional<double> keyframeIntervalOf(const std::vector<KeyframeSample>& samples);

}  // namespace tavlen
