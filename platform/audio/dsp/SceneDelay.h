#pragma once
// A feedback delay taking the parameter ids of the delay effect: wet share, delay time
// (up to 2 s), feedback and a low-pass in the echo path.

#include "platform/audio/dsp/SceneEffect.h"

#include <vector>

namespace platform::audio {

class SceneDelay final : public SceneEffect {
public:
    enum Id : int { wetDryMix = 0, delayTime = 1, feedback = 2, lowPassCutoff = 3 };
    static constexpr double maximumDelay = 2.0;

    SceneDelay(double sampleRate, int channels);

    bool setParameter(int id, float value) override;
    void reset() noexcept override;

private:
    void refresh() noexcept override;
    void process(const float* const* in, float* const* out, int channels, int frames) noexcept override;

    double sampleRate_;
    Parameters<4> params_;
    std::vector<std::vector<float>> lines_;  // one ring per channel, made once
    std::vector<float> lowPass_;
    std::size_t write_ = 0;
    std::size_t delay_ = 1;
    float mix_ = 0.5f, feedback_ = 0.5f, lowPassCoefficient_ = 1;
};

}  // namespace platform::audio
