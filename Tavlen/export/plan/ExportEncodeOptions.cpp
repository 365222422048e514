/*
 * Takes the user's encode settings into a record, then answers from it the libx264 arguments and
 * the output size under the resolution cap.
 */
#include "Tavlen/export/plan/ExportEncodeOptions.h"

#include "core/media/FFmpegCommand.h"
#include "core/media/VideoEncodeSettings.h"

namespace tavlen {

ExportEncodeOptions ExportEncodeOptions::from(const VideoEncodeSettings& s) {
    ExportEncodeOptions o;
    o.hardware = isHardware(s.encoder);
    o.crf = s.crf;
    o.preset = std::string(rawValue(s.preset));
    o.hardwareQuality = s.hardwareQuality;
    // Qualified because the member of the same name hides the free function here.
    o.maxShortSide = tavlen::maxShortSide(s.resolution);
    o.audioKbps = s.audio.kbps;
    o.fastStart = s.fastStart;
    o.stripMetadata = s.stripMetadata;
    return o;
}

// With `hardware` set, `crf` and `preset` go unused: the CRF is worked out from `hardwareQuality`.
std::vector<std::string> ExportEncodeOptions::videoArguments() const {
    // No hardware encoder here: that choice is the encode queue's software stand-in.
    if (hardware)
        return {"-c:v",   "libx264", "-crf", std::to_string(FFmpegArgumentBuilder::crfForHardwareQuality(hardwareQuality)),
                "-preset", FFmpegArgumentBuilder::kHardwarePreset, "-pix_fmt", "yuv420p"};
    return {"-c:v", "libx264", "-crf", std::to_string(crf), "-preset", preset, "-pix_fmt", "yuv420p"};
}

std::optional<std::pair<int, int>> ExportEncodeOptions::cappedSize(int width, int height) const {
    if (!maxShortSide) return std::nullopt;
    // The record keeps the cap only as a number, so its limit is found again by that number; one
    // that matches no limit gives none, like no cap.
    for (ResolutionLimit limit : kAllResolutionLimits)
        if (tavlen::maxShortSide(limit) == maxShortSide) {
            auto size = tavlen::cappedSize(limit, width, height);
            if (!size) return std::nullopt;
            return std::make_pair(size->width, size->height);
        }
    return std::nullopt;
}

}  // namespace tavlen
