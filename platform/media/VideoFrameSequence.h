#pragma once
// Every decoded frame of a movie's first video track, in presentation order with its time, as
// BGRA pixels of a requested size (the track's natural picture, not turned). For scans that
// measure each frame of a file once; cancellable between frames.
#include <cstdint>
#include <filesystem>
#include <functional>

namespace platform::media {

struct SequenceFrame {
    double time = 0;  // presentation time, seconds of the file (a late track keeps its offset)
    const std::uint8_t* bgra = nullptr;  // width × height pixels, 4 bytes each
    int width = 0, height = 0;
    int bytesPerRow = 0;
};

// Decodes the whole track; `frame` returns false to stop. True when the track was read to its
// end, false when it could not be opened, decoding failed, or the reading was stopped. Throws
// nothing.
bool readVideoFrames(const std::filesystem::path& path, int width, int height,
                     const std::function<bool(const SequenceFrame&)>& frame, int threads = 0);

}  // namespace platform::media
