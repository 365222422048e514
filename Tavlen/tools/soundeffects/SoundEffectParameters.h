#pragma once
// One sound-effect request: the preset and its few parameters, their checks, and the text and
// file-name stem that identify one rendering.
#include "Tavlen/tools/soundeffects/SoundEffectPreset.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tavlen {

struct SoundEffectParameters {
    // Enters every file stem: a synthesizer that sounds different must name its files differently.
    static constexpr int synthVersion = 1;

    SoundEffectPreset preset = SoundEffectPreset::whoosh;
    // Seconds, 0.05 ... 10; absent: the preset's default.
    std::optional<double> duration;
    // Multiplies every frequency, 0.25 ... 4.
    double pitch = 1.0;
    // Tone colour, 0 ... 1.
    double brightness = 0.5;
    // Amount and length of reverb, 0 ... 1; absent: the preset's default.
    std::optional<double> size;
    // Picks another take, 0 ... 999.
    std::int64_t variation = 0;

    // Absent and given values stay distinct here; the cache key and the audio use the effective ones.
    bool operator==(const SoundEffectParameters&) const = default;

    // The first failed check, worded for the user; nothing when every value is in range.
    std::optional<std::string> validationMessage() const;

    double effectiveDuration() const;
    // 0 for a preset without reverb.
    double effectiveSize() const;

    // "whoosh|d=0.900|p=1.000|b=0.500|s=0.250|v=0": the effective values, written the same in
    // every locale.
    std::string cacheKey() const;
    // The preset's name, "-", and eight hexadecimal digits of a hash of the cache key and the
    // synthesizer version.
    std::string fileStem() const;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::SoundEffectParameters> {
    std::size_t operator()(const tavlen::SoundEffectParameters& parameters) const noexcept;
};
