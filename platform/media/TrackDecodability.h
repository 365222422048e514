#pragma once
// Whether this system's decoders can read a file's tracks: asked when no picture came out of a
// file, to tell the AI why, and of a delivered video, to know whether the editor can play it.
#include <cmath>
#include <filesystem>
#include <optional>

namespace platform::media {

// True or false for the first video track; nothing when the file has none or cannot be opened.
std::optional<bool> firstVideoTrackDecodable(const std::filesystem::path& path);

// What this build makes of a movie file, judged by decoding the start of its first video and
// first audio track (not by its name or container).
struct MovieDecodability {
    bool hasVideoTrack = false;
    bool videoDecodes = false;  // a picture came out of the first video track
    bool hasAudioTrack = false;
    bool audioDecodes = false;  // sound came out of the first audio track
    double duration = std::nan("");  // seconds as the container states them; NaN when it does not

    // The editor can show its picture and play its sound.
    bool isPlayable() const { return hasVideoTrack && videoDecodes && (!hasAudioTrack || audioDecodes); }
};

// Blocking. Throws MediaReadError when the file cannot be read as a movie at all (missing, no
// regular file, a still picture, tracks that cannot be read).
MovieDecodability judgeMovieDecodability(const std::filesystem::path& path);

}  // namespace platform::media
