#pragma once
// The still-clip cache: video clips converted from still images, one per image and
// resolution choice, kept in the user's cache folder.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace tavlen::StillImageClipFactory {

struct ConversionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where the converted clip of `image` lives ($XDG_CACHE_HOME/Tavlen/StillClips); the name
// depends on the image's path and the native-resolution flag.
std::filesystem::path cachePath(const std::filesystem::path& image, bool nativeResolution);
// The converted clip when it is in the cache.
std::optional<std::filesystem::path> cachedClip(const std::filesystem::path& image, bool nativeResolution);
// The converted clip, converting the image with `ffmpeg` when it is not cached yet.
// Blocks; throws ConversionError with ffmpeg's complaint.
std::filesystem::path clip(const std::filesystem::path& image, const std::filesystem::path& ffmpeg,
                           bool nativeResolution);

}  // namespace tavlen::StillImageClipFactory
