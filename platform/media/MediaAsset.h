#pragma once
// The media framework's view of a movie file, on FFmpeg's libraries: track facts as a movie
// asset states them, and the timing of a video track's compressed samples. No decoding.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::media {

class MediaReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct VideoTrackFacts {
    int naturalWidth = 0;
    int naturalHeight = 0;
    // The track's preferred affine transform (a, b, c, d; translation dropped).
    double a = 1, b = 0, c = 0, d = 1;
    double nominalFrameRate = 0;
    // How long the track itself lasts, in seconds (its time range, not the file's); NaN when
    // the file states none.
    double duration = 0;
    // The sample description's four-character media subtype, when the track has one.
    std::optional<std::uint32_t> mediaSubtype;
    // Where the track begins on the file's clock, in seconds; NaN when the header states none.
    double start = 0;
};

struct AudioTrackFacts {
    std::optional<std::uint32_t> mediaSubtype;
};

struct AssetFacts {
    double duration = 0;  // seconds; NaN when the file states none
    std::vector<VideoTrackFacts> videoTracks;  // attached cover pictures are not tracks
    std::vector<AudioTrackFacts> audioTracks;
};

// Opens the file as a movie. Throws MediaReadError when it cannot be read as one (missing,
// damaged, or a still picture).
AssetFacts loadAsset(const std::filesystem::path& path);

struct SampleTiming {
    double presentationTime = 0;  // seconds from the track's start
    bool isSync = false;
};

// The first video track's samples presented within [0, windowSeconds), in file order.
// Nothing when the file or its video track cannot be read.
std::optional<std::vector<SampleTiming>> readVideoSampleTimings(const std::filesystem::path& path,
                                                                 double windowSeconds);

}  // namespace platform::media
