#pragma once
// How fast this machine decodes video, measured once per machine model and major system
// version on the first frames of one real source, and the settings key it is kept under.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tavlen::DecodeSpeed {

inline constexpr int measuredFrames = 120;
inline constexpr int minimumFrames = 10;

// Blocking: decodes at most maxFrames frames of the file's first video track and gives frames
// per second, or nothing (no video track, fewer than 10 frames, no measurable time).
std::optional<double> decodeFPS(const std::filesystem::path& file, int maxFrames);
using Decoder = std::function<std::optional<double>(const std::filesystem::path&, int maxFrames)>;
// Runs `decode` (decodeFPS unless a test gives its own) as one operation on the detail
// media-read queue and hands its result to `done` on the main thread. It never fails: every
// failure arrives as nothing.
void measureDecodeFPS(const std::filesystem::path& file, int maxFrames, std::function<void(std::optional<double>)> done,
                      Decoder decode = decodeFPS);

// "optimizedMedia.decodeFPS." + the hardware model + "." + the major system version.
std::string decodeFPSKey();
// The machine's product name from the firmware tables; "unknown" when there is none.
std::string hardwareModelName();
// The major version of the operating-system release ("12" for Debian 12.5).
std::string majorSystemVersion();

}  // namespace tavlen::DecodeSpeed
