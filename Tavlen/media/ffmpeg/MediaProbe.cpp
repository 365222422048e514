#include "Tavlen/media/ffmpeg/MediaProbe.h"

#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "Tavlen/media/ffmpeg/KeyframeInterval.h"
#include "Tavlen/media/formatting/MediaText.h"
#include "core/media/MediaPaths.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/RegularFile.h"
#include "platform/text/Utf8.h"

#include <chrono>
#include <cmath>

namespace tavlen {

MediaProbeError MediaProbeError::noVideoTrack() {
    return {Kind::noVideoTrack, MediaText::lookUp("This file has no video track.")};
}

namespace MediaProbe {
namespace {

// ffmpeg's description of a file is a few kilobytes; a file whose metadata makes it endless
// is read to the end but not kept beyond this.
constexpr std::size_t kBannerLimit = 16 * 1024 * 1024;
// Describing an input reads only its headers; a minute is far beyond any local file. Without
// an end a probe can wait for ever: a playlist named like a movie whose segment is a named pipe
// leaves ffmpeg blocked in its open, deaf to SIGTERM, and so does a file on a hung mount.
constexpr std::chrono::seconds kProbeTimeLimit{60};

}  // namespace

MediaInfo probeWithAVFoundation(const std::filesystem::path& file, std::int64_t fileBytes, KeyframeScan keyframes) {
    platform::media::AssetFacts asset = platform::media::loadAsset(file);
    if (asset.videoTracks.empty()) throw MediaProbeError::noVideoTrack();
    const auto& video = asset.videoTracks.front();
    double w = video.naturalWidth, h = video.naturalHeight;

    MediaInfo info;
    info.duration = std::isfinite(asset.duration) ? asset.duration : 0;
    info.displaySize = {std::fabs(video.a * w + video.c * h), std::fabs(video.b * w + video.d * h)};
    info.frameRate = video.nominalFrameRate;
    info.videoCodec = video.mediaSubtype ? MediaInfo::fourCharacterCode(*video.mediaSubtype) : "unknown";
    std::optional<std::string> rawAudio;
    if (!asset.audioTracks.empty() && asset.audioTracks.front().mediaSubtype) {
        rawAudio = MediaInfo::fourCharacterCode(*asset.audioTracks.front().mediaSubtype);
    }
    if (keyframes == KeyframeScan::measure) info.keyframeInterval = measureKeyframeInterval(file, 60.0);
    if (rawAudio) info.audioCodec = MediaInfo::normalizedCodecName(*rawAudio);
    info.hasAudio = !asset.audioTracks.empty();
    info.audioCanCopyToMP4 = rawAudio && MediaInfo::isMP4CopyableAudioCodec(*rawAudio);
    info.fileBytes = fileBytes;
    return info;
}

std::optional<MediaInfo> probeWithFFmpeg(const std::filesystem::path& file, const std::filesystem::path& ffmpeg,
                                         std::int64_t fileBytes) {
    std::string text;
    FFmpegProcess process;
    process.setTimeLimit(kProbeTimeLimit);
    process.setStandardErrorSink([&text](std::string_view chunk) {
        if (text.size() < kBannerLimit) text.append(chunk.substr(0, kBannerLimit - text.size()));
    });
    try {
        process.run(ffmpeg, {"-hide_banner", "-i", MediaPaths::ffmpegFileArgument(file)}, std::nullopt, nullptr);
    } catch (const FFmpegProcessError& e) {
        // Without an output ffmpeg always ends with an error after describing the input, and
        // however it ended (a signal too) what it wrote is read. Only a run that never started
        // or was stopped at its time limit describes nothing usable.
        if (e.kind() == FFmpegProcessError::Kind::launchFailed || e.kind() == FFmpegProcessError::Kind::timedOut)
            return std::nullopt;
    }
    if (!platform::text::utf8::isValid(text)) return std::nullopt;
    return MediaInfo::parseFFmpegBanner(text, fileBytes);
}

MediaProbeResult probe(const std::filesystem::path& given, const std::optional<std::filesystem::path>& ffmpeg,
                       KeyframeScan keyframes) {
    std::filesystem::path file;
    try {
        file = MediaPaths::localFilePath(given.string());
    } catch (const MediaPaths::NotLocalFileError& e) {
        return MediaProbeError::unreadable(e.what());
    }
    const auto unreadable = [&] {
        return MediaProbeError::unreadable(
            MediaText::format("Could not read video information from %@.", file.filename().string()));
    };
    // Neither probe may open a pipe or a device: libav's open() and ffmpeg's wait for a writer.
    if (platform::RegularFile::problem(file)) return unreadable();
    // A file's own header may claim any length, rate or size: each is held to what a project file
    // keeps of it, as its reader holds them.
    const auto bounded = [](MediaInfo info) {
        info.holdToSavedBounds();
        return info;
    };
    std::int64_t bytes = MediaInfo::fileBytesAt(file);
    try {
        return bounded(probeWithAVFoundation(file, bytes, keyframes));
    } catch (...) {
        // Any framework failure goes on to the fallback.
    }
    if (ffmpeg) {
        if (auto info = probeWithFFmpeg(file, *ffmpeg, bytes)) return bounded(*info);
    }
    return unreadable();
}

}  // namespace MediaProbe
}  // namespace tavlen
