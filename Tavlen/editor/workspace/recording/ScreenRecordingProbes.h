#pragma once
// The two reads of a written recording that the finishing, the recovery and the landing share:
// its media facts through the resolved ffmpeg, and the length of a microphone file's sound.
#include "Tavlen/editor/controller/EditCommandServices.h"
#include "model/timeline/MediaInfo.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tavlen {

class MediaToolchain;

namespace ScreenRecordingProbes {

// The file's facts, probed with the toolchain's resolved ffmpeg as the fallback (none while
// nothing is resolved); none on any failure. Read the toolchain on the main thread; the probe
// itself blocks, so hand it to a worker where the main thread must not wait.
std::optional<MediaInfo> probe(const MediaToolchain& toolchain, const std::filesystem::path& file);
std::optional<MediaInfo> probe(const std::filesystem::path& file, const std::optional<std::filesystem::path>& ffmpeg);

// Seconds of the file as a media asset, only when it has an audio track and that length is
// finite and above 0; none otherwise. Blocking.
std::optional<double> audioTrackDuration(const std::filesystem::path& file);

}  // namespace ScreenRecordingProbes

// The reader the landing of a recording uses: the probes above and the file system, for local
// file URLs or absolute paths; any other URL reads as nothing.
class ScreenRecordingMediaReader final : public RecordingMediaReader {
public:
    explicit ScreenRecordingMediaReader(std::optional<std::filesystem::path> ffmpeg) : ffmpeg_(std::move(ffmpeg)) {}
    std::optional<MediaInfo> probe(const std::string& file) override;
    std::optional<double> audioDuration(const std::string& file) override;
    bool fileExists(const std::string& file) override;

private:
    std::optional<std::filesystem::path> ffmpeg_;
};

}  // namespace tavlen
