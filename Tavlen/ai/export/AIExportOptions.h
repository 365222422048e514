#pragma once
// The AI's export words (preset, quality, encoder, caps, "fast") turned into encode settings over
// the settings the user keeps, and those settings described back to the AI. Pure functions.
#include "core/media/ProjectFrameRate.h"
#include "core/media/VideoEncodeSettings.h"
#include "mcp-kit/JSONValue.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

struct AIToolArguments;
struct ExportEncodeOptions;

namespace AIExportOptions {

struct Choice {
    VideoEncodeSettings settings;
    std::string preset = "final";  // "final" or "quick_review"
    bool operator==(const Choice&) const = default;
};

struct BatchOverrides {
    std::optional<std::string> quality;
    std::optional<bool> fast;
    std::optional<ResolutionLimit> resolution;
    std::optional<FrameRateLimit> frameRate;
};

// "small", "balanced", "high" in that order.
inline constexpr std::array<int, 3> crfByQuality{27, 23, 19};
inline constexpr std::array<int, 3> hardwareQualityByQuality{45, 60, 75};
inline const std::vector<std::string> presets{"final", "quick_review"};
inline const std::vector<std::string> encoders{"software", "hardware"};

// "720p" and the like; "original" (or any other word) gives no cap.
ResolutionLimit resolutionLimit(std::string_view word);
FrameRateLimit frameRateLimit(std::string_view word);
std::string word(ResolutionLimit limit);
std::string word(FrameRateLimit limit);

Choice choice(const AIToolArguments& arguments, const VideoEncodeSettings& base);
// What the exporter runs for a choice. Linux has no hardware encoder in the export: the
// "hardware" choice runs x264 at the quality its number maps to, with the export's fastest
// preset, except for a quick review, which keeps its own "veryfast".
ExportEncodeOptions encodeOptions(const Choice& choice);
// The x264 preset the export really runs for a choice.
std::string softwarePresetRun(const Choice& choice);
mcpkit::JSONValue exportSettingsJSON(const Choice& choice, ProjectFrameRate frameRate);

BatchOverrides batchOverrides(const AIToolArguments& arguments);
VideoEncodeSettings applying(const BatchOverrides& overrides, const VideoEncodeSettings& base);
// `videoCodec` names the encoder the queue really runs (for example "libx264 (ultrafast)").
mcpkit::JSONValue batchSettingsJSON(const VideoEncodeSettings& settings, const std::string& videoCodec);

}  // namespace AIExportOptions
}  // namespace tavlen
