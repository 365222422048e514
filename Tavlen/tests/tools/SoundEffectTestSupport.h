#pragma once
// What the sound-effect tests share: renders with a few parameters changed, and float WAV and
// raw files for the outside judges (sox, ffmpeg) to read.
#include "Tavlen/tools/soundeffects/SoundEffectSynth.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace sfxtest {

inline tavlen::SoundEffectParameters parametersOf(tavlen::SoundEffectPreset preset) {
    tavlen::SoundEffectParameters parameters;
    parameters.preset = preset;
    return parameters;
}

inline tavlen::SoundEffectRender renderOf(tavlen::SoundEffectPreset preset) {
    return tavlen::SoundEffectSynth::render(parametersOf(preset));
}

// A 32-bit float stereo WAV at 48 kHz, the samples as the file writer hands them on.
inline void writeFloatWav(const std::filesystem::path& path, const tavlen::SFXBuffer& audio) {
    const auto channels = audio.floatChannels();
    const auto frames = static_cast<std::uint32_t>(audio.size());
    const std::uint32_t dataBytes = frames * 2 * 4;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(50 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(18);
    u16(3);  // IEEE float
    u16(2);
    u32(48000);
    u32(48000 * 2 * 4);
    u16(2 * 4);
    u16(32);
    u16(0);
    out.write("fact", 4);
    u32(4);
    u32(frames);
    out.write("data", 4);
    u32(dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        out.write(reinterpret_cast<const char*>(&channels[0][i]), 4);
        out.write(reinterpret_cast<const char*>(&channels[1][i]), 4);
    }
}

inline void writeRawFloats(const std::filesystem::path& path, const std::vector<float>& samples) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
}

inline std::vector<float> readRawFloats(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::memcpy(&samples[i], bytes.data() + 4 * i, 4);
    }
    return samples;
}

// Power of `frequency` in samples [first, end) of a channel (Goertzel), per sample.
inline double tonePower(const std::vector<double>& channel, std::size_t first, std::size_t end, double frequency) {
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / 48000);
    double s1 = 0, s2 = 0;
    for (std::size_t i = first; i < end && i < channel.size(); ++i) {
        const double s0 = channel[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double count = static_cast<double>(end - first);
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / (count * count);
}

}  // namespace sfxtest
