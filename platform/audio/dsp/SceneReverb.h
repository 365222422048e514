#pragma once
// A reverb taking the parameter ids of the reverb effect: an eight-line feedback delay
// network whose line lengths lie between the minimum and maximum delay times, with a
// decay time at 0 Hz and one at Nyquist (each loop's one-pole damping gives both), a
// randomisation seed for the line lengths, an output gain and the wet share.

#include "platform/audio/dsp/SceneEffect.h"

#include <array>
#include <vector>

namespace platform::audio {

class SceneReverb final : public SceneEffect {
public:
    enum Id : int {
        dryWetMix = 0,  // percent
        gain = 1,       // dB
        minDelayTime = 2,
        maxDelayTime = 3,
        decayTimeAt0Hz = 4,
        decayTimeAtNyquist = 5,
        randomizeReflections = 6,
    };
    static constexpr double longestDelay = 1.0;

    SceneReverb(double sampleRate, int channels);

    bool setParameter(int id, float value) override;
    void reset() noexcept override;

private:
    static constexpr int lineCount = 8;
    void refresh() noexcept override;
    void process(const float* const* in, float* const* out, int channels, int frames) noexcept override;

    double sampleRate_;
    Parameters<7> params_;
    std::array<std::vector<float>, lineCount> lines_;  // made once at the longest delay
    std::array<std::size_t, lineCount> length_{};
    std::array<std::size_t, lineCount> position_{};
    std::array<float, lineCount> damping_{};  // one-pole state
    std::array<float, lineCount> b_{}, a_{};  // y = b·x + a·y1
    float mix_ = 0.5f, outputGain_ = 1;
};

}  // namespace platform::audio
