#pragma once
// The sound files of an inspection: the raw mixdown wrapped as a 32-bit float WAV file, and
// short auditions of at most 3 s cut from the analysed audio. Blocking file work: run it on a
// media-read queue, never on the main thread. Neither ever replaces an existing file.
#include "Tavlen/media/read/ExportCancellationToken.h"

#include <array>
#include <cstdint>
#include <filesystem>

namespace tavlen::AIInspection {

// 2^32 − 37: the largest data size whose RIFF size (data + 36) still fits 32 bits.
inline constexpr std::uint64_t mostWAVBytes = 4294967259ull;

// The 44-byte header of a float WAV file of that many data bytes.
std::array<unsigned char, 44> wavHeader(std::uint64_t dataBytes, int sampleRate, int channels);

// Header, then the raw 48 kHz stereo float bytes, copied in 1 MiB pieces with a cancel check
// before each; the raw file is deleted in every case once it was opened. Throws.
void writeWAV(const std::filesystem::path& rawAudio, const std::filesystem::path& wav,
              const ExportCancellation& cancel);

// At most 3 s of the source from `start`, as float at the source's rate and channel count.
// Throws AIToolError for an empty or short cut, else the read or write error.
void writeAudition(const std::filesystem::path& source, const std::filesystem::path& audition, double start,
                   double end);

}  // namespace tavlen::AIInspection
