#pragma once
// The sixteen presets of the sound-effect synthesizer, with their default length and reverb size.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace tavlen {

enum class SoundEffectPreset {
    whoosh,
    swoosh,
    suction,
    riser,
    downlifter,
    impact,
    boom,
    hit,
    pop,
    click,
    tick,
    ding,
    sparkle,
    beep,
    glitch,
    shutter,
};

// Every preset, in the order the tools list them.
inline constexpr std::array<SoundEffectPreset, 16> allSoundEffectPresets = {
    SoundEffectPreset::whoosh, SoundEffectPreset::swoosh,     SoundEffectPreset::suction,
    SoundEffectPreset::riser,  SoundEffectPreset::downlifter, SoundEffectPreset::impact,
    SoundEffectPreset::boom,   SoundEffectPreset::hit,        SoundEffectPreset::pop,
    SoundEffectPreset::click,  SoundEffectPreset::tick,       SoundEffectPreset::ding,
    SoundEffectPreset::sparkle, SoundEffectPreset::beep,      SoundEffectPreset::glitch,
    SoundEffectPreset::shutter,
};

// The preset's name ("whoosh", ...).
std::string_view rawValue(SoundEffectPreset preset);
// The preset of exactly this name (case-sensitive); nothing for any other word.
std::optional<SoundEffectPreset> presetFromRawValue(std::string_view raw);

// Seconds of the effect when the caller gives no duration.
double defaultDuration(SoundEffectPreset preset);
// Reverb size when the caller gives none; nothing for the presets that have no reverb.
std::optional<double> defaultSize(SoundEffectPreset preset);

}  // namespace tavlen

template <>
struct std::hash<tavlen::SoundEffectPreset> {
    std::size_t operator()(tavlen::SoundEffectPreset preset) const noexcept {
        return std::hash<std::string_view>{}(tavlen::rawValue(preset));
    }
};
