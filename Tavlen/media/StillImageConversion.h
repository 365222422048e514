#pragma once
// Still images turned into the short video clips that the timeline plays, written into the
// still-clip cache (Tavlen/editor/project/StillImageClipFactory.h) by one ffmpeg run.
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace tavlen::StillImageClipFactory {

struct ConversionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A ten-second clip of a huge picture takes a few minutes at most; a run beyond this is stuck.
inline constexpr std::chrono::minutes kConversionTimeLimit{10};

// The converted clip, converting the image with `ffmpeg` when it is not cached yet. Blocks;
// `isCancelled` is asked while ffmpeg runs and stops it. Throws ConversionError with
// ffmpeg's complaint (or "Cancelled." when it was stopped); nothing half-written is left.
std::filesystem::path clip(const std::filesystem::path& image, const std::filesystem::path& ffmpeg,
                           bool nativeResolution, std::function<bool()> isCancelled = {},
                           std::chrono::milliseconds timeLimit = kConversionTimeLimit);

}  // namespace tavlen::StillImageClipFactory
