/*
 * Keeps each preset's name, default length and default reverb size in one table and answers the
 * lookups from it. Going from a preset to its facts is an array index; going from a name to a
 * preset walks the list of presets and compares names, so both directions share one spelling.
 */
#include "Tavlen/tools/soundeffects/SoundEffectPreset.h"

namespace tavlen {

namespace {

struct SoundEffectPresetFacts {
    std::string_view name;
    double duration;
    std::optional<double> size;
};

// The rows must stand in the order of the enumerators, because factsOf uses the enumerator's value
// as the index: click is 9 and reads the tenth row.
constexpr std::array<SoundEffectPresetFacts, 16> kSoundEffectPresetFacts = {{
    {"whoosh", 0.9, 0.25},
    {"swoosh", 0.38, 0.15},
    {"suction", 1.2, 0.93},
    {"riser", 1.2, 0.3},
    {"downlifter", 1.0, 0.4},
    {"impact", 1.6, 0.7},
    {"boom", 2.0, 0.2},
    {"hit", 0.5, 0.15},
    {"pop", 0.15, std::nullopt},
    {"click", 0.05, std::nullopt},
    {"tick", 0.08, std::nullopt},
    {"ding", 0.9, 0.4},
    {"sparkle", 1.2, 0.8},
    {"beep", 0.2, std::nullopt},
    {"glitch", 0.4, std::nullopt},
    {"shutter", 0.2, std::nullopt},
}};

const SoundEffectPresetFacts& factsOf(SoundEffectPreset preset) {
    return kSoundEffectPresetFacts[static_cast<std::size_t>(preset)];
}

}  // namespace

std::string_view rawValue(SoundEffectPreset preset) { return factsOf(preset).name; }

std::optional<SoundEffectPreset> presetFromRawValue(std::string_view raw) {
    for (const SoundEffectPreset preset : allSoundEffectPresets) {
        if (rawValue(preset) == raw) {
            return preset;
        }
    }
    return std::nullopt;
}

double defaultDuration(SoundEffectPreset preset) { return factsOf(preset).duration; }

std::optional<double> defaultSize(SoundEffectPreset preset) { return factsOf(preset).size; }

}  // namespace tavlen
