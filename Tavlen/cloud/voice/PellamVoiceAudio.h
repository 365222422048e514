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

// The most frames decoded from one file: a frame count that fits 32 bits unsigned. The file is
// read in chunks and the result grows with what is really decoded, never with what a header
// claims; the result itself is one float per frame (4 bytes a frame).
inline constexpr std::int64_t maximumFrames = 4'294'967'295;

// Throws AIToolFailure "Pellam's voice file was empty or could not be decoded." for a file
// without frames or with more than maximumFrames, "Pellam's voice file could not be decoded."
// without a sample rate; the media reader's MediaReadError for a file that is not readable
// audio (not a regular file, not audio, damaged) passes through unchanged.
PCM decode(const std::filesystem::path& file);
// The same under another bound (at most maximumFrames), so the bound can be met with small files.
PCM decode(const std::filesystem::path& file, std::int64_t mostFrames);

}  // namespace PellamVoiceAudio

}  // namespace tavlen
