#pragma once
// Decoding of a downloaded cloud voice file into one mono channel of float samples at the file's
// own rate, for cutting and aligning a batch's speech. Blocks on reading; callers run it off the
// main thread, one file at a time on the voice media-read queue.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace tavlen {

namespace PellamVoiceAudio {

struct PCM {
    std::vector<float> samples;  // the mean of the file's channels per frame, unscaled
    double sampleRate = 0;       // the file's own; above 0 in a decoded result
    bool operator==(const PCM&) const = default;
};

// The most frames decoded from one file: 2^26, about 23 minutes at 48 kHz (256 MiB of mono
// samples). A batch of speech is a few minutes at most; a longer file is refused before it is
// held whole.
inline constexpr std::int64_t maximumFrames = std::int64_t{1} << 26;

// Throws AIToolFailure "Pellam's voice file was empty or could not be decoded." for a file
// without frames or with more than maximumFrames, "Pellam's voice file could not be decoded."
// without a sample rate; the media reader's MediaReadError for a file that is not readable
// audio (not a regular file, not audio, damaged) passes through unchanged.
PCM decode(const std::filesystem::path& file);
// The same under another bound (at most maximumFrames), so the bound can be met with small files.
PCM decode(const std::filesystem::path& file, std::int64_t mostFrames);

}  // namespace PellamVoiceAudio

}  // namespace tavlen
