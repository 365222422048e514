#pragma once
// The one audio format of the engine: deinterleaved 32-bit float, 48000 Hz, 2 channels.
// Positions are signed 64-bit frame counts at that rate.
#include <cmath>
#include <cstdint>

namespace platform::audio {

inline constexpr int kEngineRate = 48000;
inline constexpr int kEngineChannels = 2;
// Every track decodes on its own thread, so each file's decoder runs on that one thread.
inline constexpr int kDecoderThreads = 1;

// Seconds to engine frames, rounding halves away from zero; a time that is not finite (or out
// of range) counts as 0 so that no damaged value reaches a position.
inline std::int64_t framesFromSeconds(double seconds) {
    const double f = seconds * kEngineRate;
    if (!std::isfinite(f) || std::fabs(f) > 9.0e18) return 0;
    return static_cast<std::int64_t>(std::llround(f));
}

inline double secondsFromFrames(std::int64_t frames) { return static_cast<double>(frames) / kEngineRate; }

}  // namespace platform::audio
