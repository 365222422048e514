/*
 * Shapes each sample by a polynomial and a tanh curve, blending with the unshaped signal at two
 * points. No sample depends on an earlier one, so blocks and channels can be split freely.
 * `refresh` prepares the factors that `process` reads.
 */
#include "platform/audio/dsp/SceneDistortion.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

SceneDistortion::SceneDistortion() {
    params_.set(linearTerm, 1);
    params_.set(finalMix, 50);
}

bool SceneDistortion::setParameter(int id, float value) {
    switch (id) {
        case delayMix: case decimationMix: case linearTerm: case squaredTerm: case cubicTerm:
        case polynomialMix: case ringModMix: case softClipGain: case finalMix:
            params_.set(static_cast<std::size_t>(id), value);
            return true;
        default: return false;
    }
}

void SceneDistortion::refresh() noexcept {
    linear_ = params_[linearTerm];
    squared_ = params_[squaredTerm];
    cubic_ = params_[cubicTerm];
    polyMix_ = std::clamp(params_[polynomialMix] / 100.0f, 0.0f, 1.0f);
    // Decibels to a linear factor: 12 dB gives about 3.98.
    clipGain_ = static_cast<float>(std::pow(10.0, params_[softClipGain] / 20.0));
    finalMix_ = std::clamp(params_[finalMix] / 100.0f, 0.0f, 1.0f);
}

void SceneDistortion::process(const float* const* in, float* const* out, int channels, int frames) noexcept {
    for (int ch = 0; ch < channels; ++ch) {
        const float* src = in[ch];
        float* dst = out[ch];
        for (int i = 0; i < frames; ++i) {
            const float x = src[i];
            // Nested form of linear·x + squared·x² + cubic·x³: with 1, 2, 6 and x = 0.5 it gives
            // 1.75.
            const float poly = (linear_ + (squared_ + cubic_ * x) * x) * x;
            const float shaped = x + (poly - x) * polyMix_;
            // tanh keeps this within ±1 however large the polynomial grows.
            const float clipped = std::tanh(clipGain_ * shaped);
            dst[i] = x + (clipped - x) * finalMix_;
        }
    }
}

}  // namespace platform::audio
