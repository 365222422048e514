#pragma once
// The reference clip a cloned voice is made from: a stretch of the user's media cut to 16 kHz
// mono 16-bit PCM, checked for speech and written as "reference.wav" in the run's folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavlen {

inline constexpr int cloneReferenceRate = 16000;

// The canonical 44-byte RIFF/WAVE header (PCM, one channel, 16 bits) and the samples, little-endian.
// Throws std::length_error when the rate or the size does not fit the header's 32-bit fields.
std::string pcm16WAVData(const std::vector<std::int16_t>& samples, std::uint32_t sampleRate);

// The first channel of an audio file as 16-bit samples. Throws AIToolError when it is no
// regular file, cannot be read or is longer than ten minutes at 16 kHz.
std::vector<std::int16_t> readInt16Samples(const std::filesystem::path& url);

// Whether the samples (16 kHz) hold speech to clone: at least 3 s of them, one louder than 300
// on the 16-bit scale.
bool hasSpeechToClone(const std::vector<std::int16_t>& samples);

// Cuts `seconds` from `start` of the source's first audio track into `folder`, checks it and
// writes the folder's "reference.wav" atomically, returning its path. The window's own errors
// pass through; no speech throws AIToolError; the window file is removed once read. Blocking:
// call it off the main thread; file work runs on the voice read queue.
std::filesystem::path makeCloneReference(const std::filesystem::path& source, const std::filesystem::path& folder,
                                         double start, double seconds,
                                         const std::function<bool()>& isCancelled = [] { return false; });

}  // namespace tavlen
