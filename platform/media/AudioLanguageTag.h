#pragma once
// The language a media file states for its first audio track.
#include <filesystem>
#include <optional>
#include <string>

namespace platform::media {

// The first audio stream's "language" tag as the file writes it ("eng", "en-US", "und");
// nullopt when the file cannot be read, has no audio track, or its first one has no tag.
std::optional<std::string> firstAudioLanguageTag(const std::filesystem::path& path);

}  // namespace platform::media
