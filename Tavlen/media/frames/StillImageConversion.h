#pragma once
// Still images turned into the short silent video clips that the timeline plays, written
// into the still-clip cache (model/project/StillImageClipFactory.h) through the one
// process runner, with a time limit and a cancel.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace tavlen::StillImageClipFactory {

struct ConversionError : std::runtime_error {
    using std::runtime_error::runtime_error;
    std::string message() const { return what(); }
};

// A 120-frame clip of a huge picture takes a minute at most; a run beyond this is stuck.
inline constexpr std::chrono::minutes kConversionTimeLimit{10};

// The converted clip (for an image with transparent pixels the alpha movie, its matte
// beside it), converting the image with `ffmpeg` when it is not cached yet. Blocks;
// `isCancelled` is asked while ffmpeg runs and stops it. Throws ConversionError ("Could not
// use %@ as a clip." and the end of ffmpeg's complaint, or the runner's message when it was
// stopped or could not start); no "partial-" file is left.
std::filesystem::path clip(const std::filesystem::path& image, const std::filesystem::path& ffmpeg,
                           bool nativeResolution, std::function<bool()> isCancelled = {},
                           std::chrono::milliseconds timeLimit = kConversionTimeLimit);

// Whether the picture has an alpha channel, as its image reader says (libheif for HEIC).
bool hasAlphaChannel(const std::filesystem::path& image);

// The converted clip already in the cache for the image (StillImageClipFactory::cachedClip
// with the reader's answer); converts nothing.
std::optional<std::filesystem::path> cachedConvertedClip(const std::filesystem::path& image, bool nativeResolution);

// True when the image has an alpha channel and a copy of it no longer than 1024 pixels has a
// pixel that is not fully opaque, or cannot be decoded. Blocks.
bool hasTransparentPixels(const std::filesystem::path& image);

// The message of a failed run: the first sentence, then a line break and at most the last
// 300 characters of the trimmed error output when there is any.
std::string failureMessage(const std::string& imageName, const std::string& errorOutput);

}  // namespace tavlen::StillImageClipFactory
