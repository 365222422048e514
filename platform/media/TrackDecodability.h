#pragma once
// Whether this system's decoders can read a file's first video track: asked when no picture
// came out of a file, to tell the AI why.
#include <filesystem>
#include <optional>

namespace platform::media {

// True or false for the first video track; nothing when the file has none or cannot be opened.
std::optional<bool> firstVideoTrackDecodable(const std::filesystem::path& path);

}  // namespace platform::media
