#pragma once
// What an audio file holds once decoded: its first audio track's codec, channel count, rate and
// the sample frames a decoder gives back. Lets a writer tell a finished file of its own from a
// damaged or foreign one of the same name. Any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::media {

struct AudioFileFacts {
    std::string codec;  // libavcodec's codec name ("aac")
    int channels = 0;
    int sampleRate = 0;
    std::int64_t frames = 0;  // decoded sample frames, priming and padding dropped as the file states
};

// Decodes the whole first audio track. Nothing when the file is no regular file, is larger than
// `mostBytes`, cannot be opened, has no audio track or fails to decode before its end.
std::optional<AudioFileFacts> readAudioFileFacts(const std::filesystem::path& path, std::uintmax_t mostBytes);

}  // namespace platform::media
