#include "Tavlen/editor/workspace/recording/ScreenRecordingProbes.h"

#include "Tavlen/media/ffmpeg/MediaProbe.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "platform/media/MediaAsset.h"

#include <cmath>
#include <system_error>

namespace tavlen::ScreenRecordingProbes {

std::optional<MediaInfo> probe(const MediaToolchain& toolchain, const std::filesystem::path& file) {
    std::optional<std::filesystem::path> ffmpeg;
    if (toolchain.runtime()) ffmpeg = toolchain.runtime()->url;
    return probe(file, ffmpeg);
}

std::optional<MediaInfo> probe(const std::filesystem::path& file, const std::optional<std::filesystem::path>& ffmpeg) {
    // The recording's own files only need their facts, not the keyframe spacing.
    MediaProbeResult result = MediaProbe::probe(file, ffmpeg, MediaProbe::KeyframeScan::skip);
    if (auto* info = std::get_if<MediaInfo>(&result)) return *info;
    return std::nullopt;
}

std::optional<double> audioTrackDuration(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    try {
        const platform::media::AssetFacts facts = platform::media::loadAsset(file);
        if (facts.audioTracks.empty()) return std::nullopt;
        if (!std::isfinite(facts.duration) || facts.duration <= 0) return std::nullopt;
        return facts.duration;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace tavlen::ScreenRecordingProbes

namespace tavlen {

std::optional<MediaInfo> ScreenRecordingMediaReader::probe(const std::string& file) {
    return ScreenRecordingProbes::probe(file, ffmpeg_);
}

std::optional<double> ScreenRecordingMediaReader::audioDuration(const std::string& file) {
    return ScreenRecordingProbes::audioTrackDuration(file);
}

bool ScreenRecordingMediaReader::fileExists(const std::string& file) {
    std::error_code ec;
    return std::filesystem::exists(file, ec);
}

}  // namespace tavlen
