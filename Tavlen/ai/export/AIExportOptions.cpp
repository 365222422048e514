/*
 * Translates the words an AI caller passes into encode settings and describes the outcome as JSON.
 * A single export goes through choice, which lays a preset and then single arguments over base
 * settings; encodeOptions turns that into what the exporter runs. A batch goes through
 * batchOverrides, which holds just what was passed, and applying, which lays it over a base. Both
 * paths share one quality table lookup and the same words for resolution caps, and nothing here
 * keeps state between calls.
 */
#include "Tavlen/ai/export/AIExportOptions.h"

#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/export/plan/ExportEncodeOptions.h"
#include "core/media/FFmpegCommand.h"
#include "mcp-kit/MCPVocabulary.h"

#include <algorithm>

namespace tavlen::AIExportOptions {

using mcpkit::JSONValue;
namespace vocabulary = mcpkit::MCPVocabulary;

namespace {

// Gives the list's size for a word it does not hold. The order of the vocabulary must match
// crfByQuality and hardwareQualityByQuality, since the position is used to index both.
std::size_t qualityIndex(const std::string& quality) {
    const auto& words = vocabulary::encodeQualities;
    return static_cast<std::size_t>(std::find(words.begin(), words.end(), quality) - words.begin());
}

void setQuality(VideoEncodeSettings& settings, const std::string& quality) {
    const std::size_t i = qualityIndex(quality);
    // An unknown word leaves both numbers as they were. Both scales are set whatever the encoder,
    // so a later change of encoder still finds the matching number: "high" gives CRF 19 and
    // hardware quality 75.
    if (i >= crfByQuality.size()) return;
    settings.crf = crfByQuality[i];
    settings.hardwareQuality = hardwareQualityByQuality[i];
}

}  // namespace

ResolutionLimit resolutionLimit(std::string_view text) {
    // Matching goes through word(), so reading and writing cannot drift apart.
    for (ResolutionLimit limit : kAllResolutionLimits)
        if (limit != ResolutionLimit::original && word(limit) == text) return limit;
    return ResolutionLimit::original;
}

FrameRateLimit frameRateLimit(std::string_view text) {
    for (FrameRateLimit limit : kAllFrameRateLimits)
        if (limit != FrameRateLimit::original && word(limit) == text) return limit;
    return FrameRateLimit::original;
}

std::string word(ResolutionLimit limit) {
    const auto height = maxShortSide(limit);
    return height ? std::to_string(*height) + "p" : std::string("original");
}

std::string word(FrameRateLimit limit) {
    const auto rate = value(limit);
    return rate ? std::to_string(static_cast<int>(*rate)) : std::string("original");
}

Choice choice(const AIToolArguments& arguments, const VideoEncodeSettings& base) {
    Choice result{base, arguments.choice("preset", presets).value_or("final")};
    // The preset goes first so that the arguments below win over it: quick_review with quality
    // "high" ends with CRF 19 but keeps 720p and veryfast.
    if (result.preset == "quick_review") {
        VideoEncodeSettings& s = result.settings;
        s.encoder = VideoEncoder::hardware;
        s.crf = crfByQuality[0];
        s.hardwareQuality = hardwareQualityByQuality[0];
        s.resolution = ResolutionLimit::hd720;
        s.preset = EncodePreset::veryfast;
        s.audio.mode = AudioHandling::Mode::aac;
        s.audio.kbps = 128;
        s.fastStart = true;
    }
    if (auto quality = arguments.choice("quality", vocabulary::encodeQualities)) setQuality(result.settings, *quality);
    if (auto encoder = arguments.choice("encoder", encoders))
        result.settings.encoder = *encoder == "hardware" ? VideoEncoder::hardware : VideoEncoder::softwareCRF;
    if (auto resolution = arguments.choice("resolution", vocabulary::resolutions))
        result.settings.resolution = resolutionLimit(*resolution);
    return result;
}

ExportEncodeOptions encodeOptions(const Choice& choice) {
    ExportEncodeOptions options = ExportEncodeOptions::from(choice.settings);
    // The quick review is moved to software here, with its hardware quality translated to a CRF;
    // left marked as hardware, it would make softwarePresetRun report the hardware preset.
    if (options.hardware && choice.preset == "quick_review") {
        options.hardware = false;
        options.crf = FFmpegArgumentBuilder::crfForHardwareQuality(choice.settings.hardwareQuality);
        options.preset = std::string(rawValue(choice.settings.preset));
    }
    return options;
}

std::string softwarePresetRun(const Choice& choice) {
    const ExportEncodeOptions options = encodeOptions(choice);
    return options.hardware ? std::string(FFmpegArgumentBuilder::kHardwarePreset) : options.preset;
}

JSONValue exportSettingsJSON(const Choice& choice, ProjectFrameRate frameRate) {
    const VideoEncodeSettings& s = choice.settings;
    const bool hardware = isHardware(s.encoder);
    JSONValue::Object out;
    out["preset"] = choice.preset;
    out["encoder"] = hardware ? "hardware" : "software";
    // The export has no hardware encoder on Linux: x264 runs either way, and the answer says so.
    out["video_codec"] = "libx264";
    out["pixel_format"] = "yuv420p";
    out["frame_rate"] = frameRate.fps();
    out["resolution_limit"] = word(s.resolution);
    out["audio_codec"] = "aac";
    out["audio_bitrate_kbps"] = s.audio.kbps;
    out["fast_start"] = s.fastStart;
    out["strip_metadata"] = s.stripMetadata;
    if (hardware) {
        out["hardware_quality"] = s.hardwareQuality;
    } else {
        out["crf"] = s.crf;
        out["software_preset"] = std::string(rawValue(s.preset));
    }
    return JSONValue(std::move(out));
}

// An absent argument stays empty and is told apart from a given one: frame_rate "original" is a
// value that lifts a cap in the base, while no frame_rate leaves that cap alone.
BatchOverrides batchOverrides(const AIToolArguments& arguments) {
    BatchOverrides o;
    o.quality = arguments.choice("quality", vocabulary::encodeQualities);
    o.fast = arguments.boolean("fast");
    if (auto resolution = arguments.choice("resolution", vocabulary::resolutions)) o.resolution = resolutionLimit(*resolution);
    if (auto rate = arguments.choice("frame_rate", vocabulary::frameRateLimits)) o.frameRate = frameRateLimit(*rate);
    return o;
}

VideoEncodeSettings applying(const BatchOverrides& o, const VideoEncodeSettings& base) {
    VideoEncodeSettings s = base;
    if (o.fast) s.encoder = *o.fast ? VideoEncoder::hardware : VideoEncoder::softwareCRF;
    if (o.quality) setQuality(s, *o.quality);
    if (o.resolution) s.resolution = *o.resolution;
    if (o.frameRate) s.frameRate = *o.frameRate;
    return s;
}

JSONValue batchSettingsJSON(const VideoEncodeSettings& s, const std::string& videoCodec) {
    const bool hardware = isHardware(s.encoder);
    JSONValue::Object out;
    out["encoder"] = hardware ? "hardware (fast)" : "H.264 CRF";
    // One key carries two scales that run opposite ways: "high" is 75 for hardware but 19 as CRF,
    // hence the quality_scale line for CRF.
    out["quality"] = hardware ? s.hardwareQuality : s.crf;
    out["resolution"] = word(s.resolution);
    out["frame_rate"] = word(s.frameRate);
    if (!hardware) out["quality_scale"] = "CRF: lower is better, 23 is visually lossless";
    out["video_codec"] = videoCodec;
    return JSONValue(std::move(out));
}

}  // namespace tavlen::AIExportOptions
