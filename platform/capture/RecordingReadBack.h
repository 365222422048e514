#pragma once
// Reads a finished recording's movie back: where its picture track ends.
#include <filesystem>
#include <optional>

namespace platform::capture {

// The end, in seconds, of the first video track of `movie`, opened with libavformat; nothing
// when the file is not a regular file, cannot be read, has no video track or no finite end.
std::optional<double> readVideoTrackEndSeconds(const std::filesystem::path& movie);

}  // namespace platform::capture
