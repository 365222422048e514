#pragma once
// How fast this machine decodes video, measured once per machine model and major system
// version on the first frames of one real source, and the settings key it is kept under.
#include <filesystem>
#include <future>
#include <optional>
#include <string>

namespace tavlen::DecodeSpeed {

inline constexpr int measuredFrames = 120;
inline constexpr int minimumFrames = 10;

// Runs the decode on the detail media-read queue; the future carries frames per second, or
// nothing (no video track, fewer than 10 frames, no measurable time).
std::future<std::optional<double>> measureDecodeFPS(const std::filesystem::path& file, int maxFrames);

// "optimizedMedia.decodeFPS." + the hardware model + "." + the major system version.
std::string decodeFPSKey();
// The machine's product name from the firmware tables; "unknown" when there is none.
std::string hardwareModelName();
// The major version of the operating-system release ("12" for Debian 12.5).
std::string majorSystemVersion();

}  // namespace tavlen::DecodeSpeed
