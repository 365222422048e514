/*
 * Checks the values of one sound-effect request, fills absent ones from the preset's defaults, and
 * turns the result into a cache key, a file stem and a hash. The key and the stem use the
 * effective values, so a request that leaves the duration out and one that gives the preset's
 * default share both. Equality and the hash work on the stored optionals and keep those two
 * requests apart.
 */
#include "Tavlen/tools/soundeffects/SoundEffectParameters.h"

#include "Tavlen/tools/soundeffects/SFXRandom.h"

#include <charconv>
#include <system_error>

namespace tavlen {

namespace {

// Inclusive; a not-a-number value is outside every range.
bool parameterWithinRange(double value, double low, double high) { return value >= low && value <= high; }

// "%.3f" of the C locale, whatever locale the process runs under.
void appendCacheKeyNumber(std::string& text, double value) {
    // The largest finite double has 309 digits before the point; with a sign, the point and three
    // decimals that makes 314 characters.
    char digits[400];  // the widest double in fixed notation fits
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    if (result.ec == std::errc()) {
        text.append(digits, result.ptr);
    }
}

}  // namespace

std::optional<std::string> SoundEffectParameters::validationMessage() const {
    // An absent duration passes unchecked: the presets' defaults, 0.05 to 2 seconds, lie within
    // the range themselves.
    if (duration && !parameterWithinRange(*duration, 0.05, 10)) {
        return "duration must be between 0.05 and 10 seconds.";
    }
    if (!parameterWithinRange(pitch, 0.25, 4)) {
        return "pitch must be between 0.25 and 4.";
    }
    if (!parameterWithinRange(brightness, 0, 1)) {
        return "brightness must be between 0 and 1.";
    }
    if (size && !parameterWithinRange(*size, 0, 1)) {
        return "size must be between 0 and 1.";
    }
    if (variation < 0 || variation > 999) {
        return "variation must be a whole number from 0 to 999.";
    }
    return std::nullopt;
}

double SoundEffectParameters::effectiveDuration() const { return duration.value_or(defaultDuration(preset)); }

double SoundEffectParameters::effectiveSize() const {
    if (size) {
        return *size;
    }
    return defaultSize(preset).value_or(0.0);
}

std::string SoundEffectParameters::cacheKey() const {
    std::string key(rawValue(preset));
    key += "|d=";
    appendCacheKeyNumber(key, effectiveDuration());
    key += "|p=";
    appendCacheKeyNumber(key, pitch);
    key += "|b=";
    appendCacheKeyNumber(key, brightness);
    key += "|s=";
    appendCacheKeyNumber(key, effectiveSize());
    key += "|v=";
    key += std::to_string(variation);
    return key;
}

std::string SoundEffectParameters::fileStem() const {
    // The version enters the hashed text here and not in cacheKey(), so raising it changes the
    // stems and leaves the keys as they are.
    const std::string hashed = cacheKey() + "|synth=" + std::to_string(synthVersion);
    const std::uint64_t h = fnv1a64(hashed);
    // The upper half is XORed into the lower, so all 64 bits of the hash influence the eight
    // digits.
    const auto folded = static_cast<std::uint32_t>((h >> 32) ^ h);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string stem(rawValue(preset));
    stem += '-';
    // Highest four bits first, with leading zeros kept: 0x00ab12cd is written "00ab12cd".
    for (int shift = 28; shift >= 0; shift -= 4) {
        stem += kHex[(folded >> shift) & 0xF];
    }
    return stem;
}

}  // namespace tavlen

namespace {

void combineSoundEffectHash(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void combineSoundEffectOptional(std::size_t& seed, const std::optional<double>& value) {
    // The presence flag goes in first, so an absent value mixes in 0 alone, while a given 0.0
    // mixes in 1 and then its own hash.
    combineSoundEffectHash(seed, value ? 1 : 0);
    if (value) {
        combineSoundEffectHash(seed, std::hash<double>{}(*value));
    }
}

}  // namespace

std::size_t std::hash<tavlen::SoundEffectParameters>::operator()(
    const tavlen::SoundEffectParameters& parameters) const noexcept {
    std::size_t seed = std::hash<tavlen::SoundEffectPreset>{}(parameters.preset);
    combineSoundEffectOptional(seed, parameters.duration);
    combineSoundEffectHash(seed, std::hash<double>{}(parameters.pitch));
    combineSoundEffectHash(seed, std::hash<double>{}(parameters.brightness));
    combineSoundEffectOptional(seed, parameters.size);
    combineSoundEffectHash(seed, std::hash<std::int64_t>{}(parameters.variation));
    return seed;
}
