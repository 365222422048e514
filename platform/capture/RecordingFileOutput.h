#pragma once
// A recording's file as FFmpeg writes it: a QuickTime movie ("mov") or an MPEG-4 audio file
// ("ipod"), fragmented every keyframe and at least every second with the header written first,
// so a file cut off by a crash still opens up to its last whole fragment.
//
// The encoders run on a worker thread of the output's own. Its picture input holds
// kVideoInputDepth pictures waiting beside the one being encoded, enough to ride out a frame
// that takes longer than its interval on a busy machine; when they are all taken the input is
// not ready, and the caller drops the new picture rather than wait. A sound input holds
// kAudioInputDepth blocks.
#include "platform/capture/RecordingOutput.h"

#include <cstddef>
#include <filesystem>
#include <memory>

namespace platform::capture {

inline constexpr std::size_t kVideoInputDepth = 3;
inline constexpr std::size_t kAudioInputDepth = 32;

// Opens the encoders of `settings` for `file`; the file itself is made by startWriting().
// Throws std::runtime_error when an encoder or the container is missing.
std::unique_ptr<RecordingOutput> makeRecordingFileOutput(const std::filesystem::path& file,
                                                         const RecordingOutputSettings& settings);

}  // namespace platform::capture
