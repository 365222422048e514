#pragma once
// What the speech tests hand their outside judges: a 16-bit mono WAV file of float samples, and
// one figure of `sox FILE -n stat`.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MediaFixtures.h"

namespace speechtest {

namespace fs = std::filesystem;

inline void writeWav(const fs::path& file, const std::vector<float>& samples, int rate) {
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * 2));
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (float s : samples) u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))));
}

// One figure of `sox FILE -n stat`, such as "RMS     amplitude" or "Rough   frequency".
inline double soxStat(const fs::path& file, const std::string& label) {
    const auto result = mediatest::runTool({"sox", file.string(), "-n", "stat"}, true);
    const std::size_t at = result.out.find(label);
    if (at == std::string::npos) return std::nan("");
    const std::size_t colon = result.out.find(':', at);
    return std::stod(result.out.substr(colon + 1));
}

}  // namespace speechtest
