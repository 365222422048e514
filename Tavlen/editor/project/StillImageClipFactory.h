#pragma once
// The still-clip cache: video clips converted from still images, one per image and
// resolution choice, kept in the user's cache folder. The conversion itself runs ffmpeg and
// lives with the media layer (Tavlen/media/StillImageConversion.h).
#include <filesystem>
#include <optional>
#include <string>

namespace tavlen::StillImageClipFactory {

// Where the converted clip of `image` lives ($XDG_CACHE_HOME/Tavlen/StillClips); the name
// depends on the image's path and the native-resolution flag.
std::filesystem::path cachePath(const std::filesystem::path& image, bool nativeResolution);
// The converted clip when it is in the cache.
std::optional<std::filesystem::path> cachedClip(const std::filesystem::path& image, bool nativeResolution);

}  // namespace tavlen::StillImageClipFactory
