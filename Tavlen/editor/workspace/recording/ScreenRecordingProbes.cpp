/*
 * Reads the media facts and audio length of recorded files, giving an empty optional where a file
 * yields nothing usable. The reader class takes files as strings: each of its methods first turns
 * the string into a local path, then hands that path to the free functions or the file system. The
 * ffmpeg path is fixed when a reader is built, so its probes do not consult the toolchain.
 */
#include "Tavlen/editor/workspace/recording/ScreenRecordingProbes.h"

#include "Tavlen/media/ffmpeg/MediaProbe.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "core/media/FileURL.h"
#include "platform/media/MediaAsset.h"

#include <cmath>
#include <system_error>

namespace tavlen::ScreenRecordingProbes {

// Copies the resolved path out of the toolchain, so the overload that does the blocking work holds
// no reference to it.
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
    // The error_code form answers false where the other would throw, which matters as this test
    // stands outside the try.
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    try {
        const platform::media::AssetFacts facts = platform::media::loadAsset(file);
        if (facts.audioTracks.empty()) return std::nullopt;
        // NaN compares false with 0, so without the isfinite test it would pass as a length.
        if (!std::isfinite(facts.duration) || facts.duration <= 0) return std::nullopt;
        return facts.duration;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace tavlen::ScreenRecordingProbes

namespace tavlen {
namespace {

// The landing names files by their URLs; only a local file URL (or a plain path) is read.
std::optional<std::filesystem::path> localFile(const std::string& file) {
    if (file.rfind("file:", 0) == 0) return FileURL::toPath(file);
    if (!file.empty() && file.front() == '/') return std::filesystem::path(file);
    return std::nullopt;
}

}  // namespace

std::optional<MediaInfo> ScreenRecordingMediaReader::probe(const std::string& file) {
    const auto path = localFile(file);
    if (!path) return std::nullopt;
    return ScreenRecordingProbes::probe(*path, ffmpeg_);
}

std::optional<double> ScreenRecordingMediaReader::audioDuration(const std::string& file) {
    const auto path = localFile(file);
    if (!path) return std::nullopt;
    return ScreenRecordingProbes::audioTrackDuration(*path);
}

bool ScreenRecordingMediaReader::fileExists(const std::string& file) {
    const auto path = localFile(file);
    std::error_code ec;
    return path && std::filesystem::exists(*path, ec);
}

}  // namespace tavlen
