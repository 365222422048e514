#pragma once
// The still-clip cache: video clips converted from still images, kept in
// $XDG_CACHE_HOME/Tavlen/StillClips and named by an MD5 key of the image's path, modification
// time and size. The conversion itself runs ffmpeg and lives with the media layer
// (Tavlen/media/frames/StillImageConversion.h); the names, the key and the argument lists are here.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlen::StillImageClipFactory {

enum class Variant { plain, opaque, alpha };

// The cache folder, created when missing; throws std::filesystem::filesystem_error.
std::filesystem::path cacheDirectory();
// 32 lowercase hex digits: MD5 of "path|time|size" (time with a fraction, 0.0 when unknown).
std::string cacheKey(const std::filesystem::path& image);
// The text the key is made from.
std::string cacheKeyText(const std::filesystem::path& image);
// K-v3.mp4, K-native-v1.mp4, K-opaque-v1.mp4, K-opaque-native-v1.mp4, K-alpha-v1.mov, K-alpha-native-v1.mov.
std::string fileName(const std::string& key, Variant variant, bool nativeResolution);
// The grey matte beside an alpha movie: its name without extension + "-matte.mp4".
std::filesystem::path matteURL(const std::filesystem::path& movie);
// Whether a file name is that of an alpha movie.
bool isAlphaMovie(const std::filesystem::path& file);
// Whether the picture has an alpha channel. Only an image reader can tell for every kind of
// still, so the media layer hands its answer in.
using AlphaQuestion = std::function<bool(const std::filesystem::path& image)>;

// The plain variant's place in the cache.
std::filesystem::path cachePath(const std::filesystem::path& image, bool nativeResolution);
// A finished clip of that image and flag, or none; converts nothing. With `hasAlpha`, only the
// variants its answer allows (the alpha or opaque one for a picture with alpha, else the plain
// one); without it, any finished variant, the alpha movie first.
std::optional<std::filesystem::path> cachedClip(const std::filesystem::path& image, bool nativeResolution,
                                                const AlphaQuestion& hasAlpha = {});

// The start of the "-vf" text, and the three argument lists (output: a temporary file).
std::string filter(bool nativeResolution, bool alpha);
std::vector<std::string> opaqueArguments(const std::filesystem::path& image, const std::filesystem::path& output,
                                         bool nativeResolution);
std::vector<std::string> matteArguments(const std::filesystem::path& image, const std::filesystem::path& output,
                                        bool nativeResolution);
std::vector<std::string> alphaArguments(const std::filesystem::path& image, const std::filesystem::path& output,
                                        bool nativeResolution);

}  // namespace tavlen::StillImageClipFactory
