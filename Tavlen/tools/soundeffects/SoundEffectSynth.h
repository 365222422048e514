#pragma once
// The sound-effect synthesizer: a pure function of the effective parameters, safe to call from
// any thread and in parallel.
#include "Tavlen/tools/soundeffects/SoundEffectParameters.h"
#include "Tavlen/tools/soundeffects/SoundEffectRender.h"

namespace tavlen {

struct SoundEffectSynth {
    static constexpr int sampleRate = 48000;

    // Equal effective parameters give sample-identical audio; an effect with no audible sample,
    // or parameters that fail `validationMessage()`, come back empty.
    static SoundEffectRender render(const SoundEffectParameters& parameters);

    // The chain every recipe's raw sound passes through: peak to -1 dBFS, the tail below 0.001
    // cut off, peak to -1 dBFS again, the loudest 400 ms brought down to -9 LUFS when above it,
    // and a linear fade-out over the last `fadeSeconds`. Silence comes out empty.
    static void finish(SFXBuffer& audio, double fadeSeconds);
};

}  // namespace tavlen
