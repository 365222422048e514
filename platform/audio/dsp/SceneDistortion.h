#pragma once
// A waveshaping distortion taking the parameter ids of the distortion effect: a polynomial
// (linear, squared and cubic terms) blended in by its mix, a soft clipper driven by its gain,
// and the final wet share. The delay, decimation and ring-modulation stages are accepted
// only at a mix of 0, which is all the scenes ask of them.

#include "platform/audio/dsp/SceneEffect.h"

namespace platform::audio {

class SceneDistortion final : public SceneEffect {
public:
    enum Id : int {
        delayMix = 2,
        decimationMix = 5,
        linearTerm = 6,
        squaredTerm = 7,
        cubicTerm = 8,
        polynomialMix = 9,  // percent
        ringModMix = 13,
        softClipGain = 14,  // dB
        finalMix = 15,      // percent
    };

    SceneDistortion();

    bool setParameter(int id, float value) override;
    void reset() noexcept override {}

private:
    void refresh() noexcept override;
    void process(const float* const* in, float* const* out, int channels, int frames) noexcept override;

    Parameters<16> params_;
    float linear_ = 1, squared_ = 0, cubic_ = 0, polyMix_ = 0, clipGain_ = 1, finalMix_ = 1;
};

}  // namespace platform::audio
