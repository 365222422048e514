#include "core/media/FFmpegCommand.h"

#include "core/media/MediaPaths.h"
#include "core/media/TextScan.h"

#include <algorithm>
#include <cmath>

namespace tavlen::FFmpegArgumentBuilder {

int crfForHardwareQuality(int quality) {
    // Linear over the quality control: 30 -> 30, 60 -> 23 (the software default), 90 -> 16.
    long crf = std::lround(37.0 - quality * 7.0 / 30.0);
    return static_cast<int>(std::clamp(crf, 0L, 51L));
}

std::optional<std::string> filterChain(const FFmpegCommand& c) {
    std::vector<std::string> filters;
    if (auto cap = value(c.settings.frameRate)) {
        if (!c.sourceFrameRate || *c.sourceFrameRate > *cap + 0.01) {
            filters.push_back("fps=" + TextScan::formatNumber(*cap));
        }
    }
    bool scaled = false;
    if (auto cap = maxShortSide(c.settings.resolution); cap && c.sourceWidth && c.sourceHeight) {
        int w = *c.sourceWidth, h = *c.sourceHeight;
        if (*cap < std::min(w, h)) {
            std::string side = std::to_string(*cap);
            filters.push_back(w < h ? "scale=" + side + ":-2" : "scale=-2:" + side);
            scaled = true;
        }
    }
    // 4:2:0 holds no odd side, and libx264 refuses one ("width not divisible by 2"): a phone or
    // screen video of odd size is brought to the even size just below it. A still frame is a
    // PNG and keeps its size; even sizes and scaled pictures (whose sides are even) get nothing.
    if (!c.isStillFrame() && !scaled && c.sourceWidth && c.sourceHeight &&
        (*c.sourceWidth % 2 != 0 || *c.sourceHeight % 2 != 0)) {
        filters.push_back(kEvenSizeFilter);
    }
    if (c.burnIn) {
        filters.push_back("subtitles=filename=" + c.burnIn->assFileName + ":fontsdir=" +
                          c.burnIn->fontsDirName);
    }
    if (filters.empty()) return std::nullopt;
    std::string text;
    for (const auto& f : filters) {
        if (!text.empty()) text += ',';
        text += f;
    }
    return text;
}

std::vector<std::string> arguments(const FFmpegCommand& c) {
    std::vector<std::string> a = {"-hide_banner", "-nostdin", "-y", "-loglevel", "error"};
    const auto* still = std::get_if<FFmpegCommand::StillFrame>(&c.mode);
    if (!still) a.insert(a.end(), {"-progress", "pipe:1"});
    // Decoding runs in software here, so useHardwareDecode adds no option.
    if (still) a.insert(a.end(), {"-ss", TextScan::formatNumber(std::max(still->time, 0.0)), "-copyts"});
    const HardwareVideoEncoder* hardware = c.runningHardwareEncoder();
    if (hardware) a.insert(a.end(), {"-vaapi_device", hardware->device});
    // Relative paths name files of the folder ffmpeg runs in (the burn-in tool's "soft.srt").
    a.insert(a.end(), {"-i", MediaPaths::ffmpegRunFolderArgument(c.inputPath)});
    bool subtitleInput = false;
    if (!still && c.softSubtitlePath) {
        a.insert(a.end(), {"-i", MediaPaths::ffmpegRunFolderArgument(*c.softSubtitlePath)});
        subtitleInput = true;
    }
    if (hardware) {
        // Frames are scaled in software, then handed to the device in the layout it encodes.
        const std::optional<std::string> vf = filterChain(c);
        a.insert(a.end(), {"-vf", (vf ? *vf + "," : std::string()) + "format=nv12,hwupload"});
    } else if (auto vf = filterChain(c)) {
        a.insert(a.end(), {"-vf", *vf});
    }
    if (still) {
        a.insert(a.end(), {"-frames:v", "1", "-an", "-sn"});
        a.push_back(MediaPaths::ffmpegRunFolderArgument(c.outputPath));
        return a;
    }
    a.insert(a.end(), {"-map", "0:v:0"});
    if (c.hasAudio) a.insert(a.end(), {"-map", "0:a:0?"});
    if (subtitleInput) a.insert(a.end(), {"-map", "1:s:0?"});
    if (hardware) {
        a.insert(a.end(), {"-c:v", hardware->name, "-qp",
                           std::to_string(HardwareEncoders::qpForHardwareQuality(c.settings.hardwareQuality))});
    } else if (isHardware(c.settings.encoder)) {
        // The fastest software preset stands in for the hardware encoder.
        a.insert(a.end(), {"-c:v", "libx264", "-crf",
                           std::to_string(crfForHardwareQuality(c.settings.hardwareQuality)),
                           "-preset", kHardwarePreset, "-pix_fmt", "yuv420p"});
    } else {
        a.insert(a.end(), {"-c:v", "libx264", "-crf", std::to_string(c.settings.crf), "-preset",
                           std::string(rawValue(c.settings.preset)), "-pix_fmt", "yuv420p"});
    }
    if (c.hasAudio) {
        if (c.settings.audio.mode == AudioHandling::Mode::copy && c.audioCanCopy) {
            a.insert(a.end(), {"-c:a", "copy"});
        } else {
            a.insert(a.end(), {"-c:a", "aac", "-b:a", std::to_string(c.settings.audio.kbps) + "k"});
        }
    }
    if (subtitleInput) a.insert(a.end(), {"-c:s", "mov_text"});
    if (c.settings.stripMetadata) a.insert(a.end(), {"-map_metadata", "-1"});
    if (c.metadataTitle && !c.metadataTitle->empty()) {
        a.insert(a.end(), {"-metadata", "title=" + *c.metadataTitle});
    }
    if (c.settings.fastStart) a.insert(a.end(), {"-movflags", "+faststart"});
    a.push_back(MediaPaths::ffmpegRunFolderArgument(c.outputPath));
    return a;
}

}  // namespace tavlen::FFmpegArgumentBuilder
