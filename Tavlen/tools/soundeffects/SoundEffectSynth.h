#pragma once
// The sound-effect synthesizer: a pure function of the effective parameters, safe to call from
// any thread and in parallel.
#include "Tavlen/tools/soundeffects/SoundEffectParameters.h"
#include "Tavlen/tools/soundeffects/SoundEffectRender.h"

namespace tavlen {

struct SoundEffectSynth {
    static constexpr int sampleRate = 48000;

    // `parameters` must have passed `validationMessage()`. Equal effective parameters give
    // sample-identical audio; an effect with no audible sample comes back empty.
    static SoundEffectRender render(const SoundEffectParameters& parameters);
};

}  // namespace tavlen
