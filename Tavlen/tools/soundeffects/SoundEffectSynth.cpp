/*
 * Turns checked parameters into finished audio: render() refuses invalid values, seeds a random
 * generator, runs the preset's recipe and passes the raw sound through finish(). The recipe's hit
 * time and kind are handed on unchanged, which holds because the trimming cuts at the end only and
 * the first sample stays where it was.
 */
#include "Tavlen/tools/soundeffects/SoundEffectSynth.h"

#include "Tavlen/tools/soundeffects/SFXRecipes.h"

#include <cmath>
#include <string>

namespace tavlen {

namespace {

SFXRecipeResult runSoundEffectRecipe(SoundEffectPreset preset, const SFXRecipeInput& input, SFXRandom& random) {
    switch (preset) {
    case SoundEffectPreset::whoosh: return sfx::renderWhoosh(input, random, false);
    case SoundEffectPreset::swoosh: return sfx::renderWhoosh(input, random, true);
    case SoundEffectPreset::suction: return sfx::renderSuction(input, random);
    case SoundEffectPreset::riser: return sfx::renderRiser(input, random);
    case SoundEffectPreset::downlifter: return sfx::renderDownlifter(input, random);
    case SoundEffectPreset::impact: return sfx::renderImpact(input, random);
    case SoundEffectPreset::boom: return sfx::renderBoom(input, random);
    case SoundEffectPreset::hit: return sfx::renderHit(input, random);
    case SoundEffectPreset::pop: return sfx::renderPop(input, random);
    case SoundEffectPreset::click: return sfx::renderClick(input, random);
    case SoundEffectPreset::tick: return sfx::renderTick(input, random);
    case SoundEffectPreset::ding: return sfx::renderDing(input, random);
    case SoundEffectPreset::sparkle: return sfx::renderSparkle(input, random);
    case SoundEffectPreset::beep: return sfx::renderBeep(input);
    case SoundEffectPreset::glitch: return sfx::renderGlitch(input, random);
    case SoundEffectPreset::shutter: return sfx::renderShutter(input, random);
    }
    return {};
}

// Keeps everything up to the last sample above the audibility floor of 0.001.
void trimSoundEffectTail(SFXBuffer& buffer) {
    // Signed, because a silent or empty buffer takes the index down to -1, which ends the loop and
    // resizes to 0.
    long last = static_cast<long>(buffer.size()) - 1;
    while (last >= 0 && std::abs(buffer.left[static_cast<std::size_t>(last)]) <= 0.001 &&
           std::abs(buffer.right[static_cast<std::size_t>(last)]) <= 0.001) {
        --last;
    }
    buffer.resize(last + 1);
}

}  // namespace

void SoundEffectSynth::finish(SFXBuffer& audio, double fadeSeconds) {
    // The level is set before the trim because the trim's floor is absolute: a quiet raw sound
    // would otherwise lose a tail that is audible at full level.
    audio.normalizePeak(-1);
    trimSoundEffectTail(audio);
    audio.normalizePeak(-1);
    const double loudness = audio.maxMomentaryLoudness();
    if (loudness > -9) {
        // Only ever lowers the level. A loudness of -6 gives a factor of 10^(-3/20), about 0.71.
        audio.scale(std::pow(10.0, (-9 - loudness) / 20));
    }
    // Comes after the trim, so that the fade ends on the last sample kept.
    audio.fadeOut(fadeSeconds);
}

SoundEffectRender SoundEffectSynth::render(const SoundEffectParameters& parameters) {
    // Callers check first; a value that slipped past them must not become a buffer of any size.
    if (parameters.validationMessage()) {
        return {};
    }
    // The seed text holds the preset and the variation only, e.g. "whoosh:0", so a new pitch,
    // brightness, duration or size starts from the same random state.
    SFXRandom random(fnv1a64(std::string(rawValue(parameters.preset)) + ":" + std::to_string(parameters.variation)));
    SFXRecipeInput input;
    input.pitch = parameters.pitch;
    input.brightness = parameters.brightness;
    input.duration = parameters.effectiveDuration();
    input.size = parameters.effectiveSize();
    input.variation = parameters.variation;
    SFXRecipeResult raw = runSoundEffectRecipe(parameters.preset, input, random);

    // The suction's loudest moment is its very end: a long fade would blunt it.
    finish(raw.audio, parameters.preset == SoundEffectPreset::suction ? 0.002 : 0.01);
    return {std::move(raw.audio), raw.hitAt, raw.hitKind};
}

}  // namespace tavlen
