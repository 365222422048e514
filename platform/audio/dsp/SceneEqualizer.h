#pragma once
// An equaliser of up to eight bands (parametric, Butterworth low- and high-pass, shelves)
// with a global gain, taking the parameter ids of the N-band equaliser effect.

#include "platform/audio/dsp/Biquad.h"
#include "platform/audio/dsp/SceneEffect.h"

namespace platform::audio {

class SceneEqualizer final : public SceneEffect {
public:
    static constexpr int bandCount = 8;
    enum Id : int { globalGain = 0, bypassBand = 1000, filterType = 2000, frequency = 3000, gain = 4000, bandwidth = 5000 };
    enum FilterType : int { parametric = 0, butterworthLowPass = 1, butterworthHighPass = 2, lowShelf = 7, highShelf = 8 };

    SceneEqualizer(double sampleRate, int channels);

    bool setParameter(int id, float value) override;
    void reset() noexcept override;

private:
    void refresh() noexcept override;
    void process(const float* const* in, float* const* out, int channels, int frames) noexcept override;

    static constexpr int maxChannels = 8;
    double sampleRate_;
    int channels_;
    Parameters<1 + 5 * bandCount> params_;
    double globalGain_ = 1;
    std::array<BiquadCoefficients, bandCount> coefficients_{};
    std::array<bool, bandCount> active_{};
    std::array<std::array<BiquadState, bandCount>, maxChannels> state_{};
};

}  // namespace platform::audio
