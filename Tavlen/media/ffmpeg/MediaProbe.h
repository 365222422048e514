#pragma once
// The one probe that fills a MediaInfo: the media framework first, ffmpeg's input
// description as the fallback.
#include "model/timeline/MediaInfo.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace tavlen {

class MediaProbeError : public std::runtime_error {
public:
    enum class Kind { unreadable, noVideoTrack };

    static MediaProbeError unreadable(std::string message) { return {Kind::unreadable, std::move(message)}; }
    static MediaProbeError noVideoTrack();

    Kind kind() const { return kind_; }
    std::string description() const { return what(); }

private:
    MediaProbeError(Kind kind, std::string message) : std::runtime_error(std::move(message)), kind_(kind) {}
    Kind kind_;
};

using MediaProbeResult = std::variant<MediaInfo, MediaProbeError>;

namespace MediaProbe {

// Whether a probe also reads the first minute of packets for the keyframe interval. Only the
// optimizer's plan needs it; a caller that only encodes the file skips that read.
enum class KeyframeScan { measure, skip };

// Never throws: a MediaInfo, or MediaProbeError::unreadable naming the file. `file` is a
// local path or a "file:" URL; any other URL is refused. Blocks the calling thread (the
// keyframe scan runs on the detail media-read queue), so call it off the main thread.
MediaProbeResult probe(const std::filesystem::path& file, const std::optional<std::filesystem::path>& ffmpeg,
                       KeyframeScan keyframes = KeyframeScan::measure);

// The media framework's facts (FFmpeg's libraries here). Throws MediaProbeError::noVideoTrack
// or platform::media::MediaReadError.
MediaInfo probeWithAVFoundation(const std::filesystem::path& file, std::int64_t fileBytes,
                                KeyframeScan keyframes = KeyframeScan::measure);

// "ffmpeg -hide_banner -i file" read and parsed; nothing when it cannot run or describes no picture.
std::optional<MediaInfo> probeWithFFmpeg(const std::filesystem::path& file, const std::filesystem::path& ffmpeg,
                                         std::int64_t fileBytes);

}  // namespace MediaProbe
}  // namespace tavlen
