// The export's sound: the offline mixdown, its levels, the peak limiter and the loudness meter.
#pragma once
// The whole sound of a timeline as one raw file for ffmpeg: headerless 32-bit little-endian
// floats, 48000 Hz, two channels interleaved, rendered offline by the audio engine through
// the peak limiter and measured for loudness on the way.
#include "model/timeline/TimelineState.h"
#include "Tavlen/export/audio/ExportAudioLevels.h"
#include "Tavlen/media/read/ExportCancellationToken.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavlen::ExportAudioMixdown {


class ReadError : public std::runtime_error {
public:
    explicit ReadError(std::optional<std::string> detail = std::nullopt);
    std::optional<std::string> detail;
};

constexpr int sampleRate = 48000;

// Blocking work runs on the shared export media-read queue, one mixdown at a time; the
// caller's thread waits (never call it on the main thread). Absent when nothing is audible
// (no file is made then). Throws ExportCancelledError, ReadError or the write's error.
std::optional<Levels> render(const TimelineState& state, const std::filesystem::path& file, double duration,
                             const ExportCancellation& cancellation);

// "-f f32le -ar 48000 -ac 2 -i file:<path>".
std::vector<std::string> inputArguments(const std::filesystem::path& file);

// The frame count of a duration: rounded half away from zero, never below 0.
std::int64_t frameCount(double duration);

}  // namespace tavlen::ExportAudioMixdown
