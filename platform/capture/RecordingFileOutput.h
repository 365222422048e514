#pragma once
// A recording's file as FFmpeg writes it: a QuickTime movie ("mov") or an MPEG-4 audio file
// ("ipod"), fragmented every keyframe and at least every second with the header written first,
// so a file cut off by a crash still opens up to its last whole fragment.
//
// The encoders run on a worker thread of the output's own. Its picture input holds the pictures
// of half a second waiting beside the one being encoded (at least kVideoInputDepth, and no more
// than kVideoInputBytes of them), enough to ride out the encoder's first frames and a busy
// moment of the machine; when they are all taken the input is not ready, and the caller drops
// the new picture rather than wait. A sound input holds kAudioInputDepth blocks.
#include "platform/capture/RecordingOutput.h"

#include <cstddef>
#include <filesystem>
#include <memory>

namespace platform::capture {

inline constexpr std::size_t kVideoInputDepth = 3;
inline constexpr std::size_t kVideoInputBytes = 160u << 20;
inline constexpr std::size_t kAudioInputDepth = 32;

// How many pictures of `width` × `height` (4 bytes a pixel) at `frameRate` the picture input holds.
std::size_t videoInputDepth(int width, int height, int frameRate);

// Opens the encoders of `settings` for `file`; the file itself is made by startWriting().
// Throws std::runtime_error when an encoder or the container is missing.
std::unique_ptr<RecordingOutput> makeRecordingFileOutput(const std::filesystem::path& file,
                                                         const RecordingOutputSettings& settings);

}  // namespace platform::capture
