#pragma once
// One ffmpeg job of the encode queue or of the burn-in preview, and the one builder of its
// argument list.
#include "core/media/HardwareEncoders.h"
#include "core/media/VideoEncodeSettings.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavlen {

struct FFmpegCommand {
    struct Encode {
        bool operator==(const Encode&) const = default;
    };
    struct StillFrame {
        double time = 0;
        bool operator==(const StillFrame&) const = default;
    };
    using Mode = std::variant<Encode, StillFrame>;

    // Names relative to the folder ffmpeg runs in.
    struct BurnIn {
        std::string assFileName;
        std::string fontsDirName;
        bool operator==(const BurnIn&) const = default;
    };

    std::string inputPath;
    std::string outputPath;
    VideoEncodeSettings settings;
    Mode mode;
    std::optional<BurnIn> burnIn;
    std::optional<std::string> softSubtitlePath;
    bool hasAudio = false;
    bool audioCanCopy = false;
    bool useHardwareDecode = false;
    std::optional<int> sourceWidth;
    std::optional<int> sourceHeight;
    std::optional<double> sourceFrameRate;
    std::optional<std::string> metadataTitle;
    // The hardware encoder the "hardware" choice runs on; none runs libx264's fastest preset.
    std::optional<HardwareVideoEncoder> hardwareEncoder;

    // The hardware encoder that really runs this job, when one does.
    const HardwareVideoEncoder* runningHardwareEncoder() const {
        return isHardware(settings.encoder) && hardwareEncoder && !isStillFrame() ? &*hardwareEncoder : nullptr;
    }
    // Whether a run of this job uses the graphics hardware at all. Decoding always runs in
    // software here (useHardwareDecode adds no option), so only a hardware encoder counts.
    bool runsOnHardware() const { return runningHardwareEncoder() != nullptr; }

    bool isStillFrame() const { return std::holds_alternative<StillFrame>(mode); }
    bool operator==(const FFmpegCommand&) const = default;
};

namespace FFmpegArgumentBuilder {

// The whole argument list, without the executable. Every file is passed as an absolute
// "file:" path.
std::vector<std::string> arguments(const FFmpegCommand& command);
// The "-vf" text: frame-rate cap, resolution cap (or an odd size made even) and burn-in, or nothing.
std::optional<std::string> filterChain(const FFmpegCommand& command);
// x264 quality used for the "hardware" choice (30...90, higher is better).
int crfForHardwareQuality(int quality);

inline constexpr const char* kHardwarePreset = "ultrafast";
// The step that brings a picture with an odd side to the even size just below it.
inline constexpr const char* kEvenSizeFilter = "scale=trunc(iw/2)*2:trunc(ih/2)*2";

}  // namespace FFmpegArgumentBuilder
}  // namespace tavlen
