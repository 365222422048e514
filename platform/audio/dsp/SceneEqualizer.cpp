/*
 * Filters each channel through up to eight biquad bands in series, then applies the global gain.
 * setParameter folds the sparse ids into one flat table of atomics, and refresh turns that table
 * into coefficients and on/off flags when render sees a new version. process works from those
 * results and the filter memory kept per channel and band. reset clears that memory and leaves the
 * settings alone.
 */
#include "platform/audio/dsp/SceneEqualizer.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

SceneEqualizer::SceneEqualizer(double sampleRate, int channels)
    : sampleRate_(sampleRate), channels_(std::clamp(channels, 1, maxChannels)) {
    for (int b = 0; b < bandCount; ++b) {
        // Slot 0 holds the global gain, followed by five runs of eight slots: bypass, type,
        // frequency, gain and bandwidth. Type and gain keep their zero, so an untouched band is a
        // parametric one at 0 dB.
        params_.set(static_cast<std::size_t>(1 + b), 1);  // bypassed until set
        params_.set(static_cast<std::size_t>(1 + 2 * bandCount + b), 1000);
        params_.set(static_cast<std::size_t>(1 + 4 * bandCount + b), 0.5f);
    }
}

bool SceneEqualizer::setParameter(int id, float value) {
    if (id == globalGain) {
        params_.set(0, value);
        return true;
    }
    // For example, id 3002 is group 3, band 2, and lands in slot 1 + 2·8 + 2 = 19. Ids from 1 to
    // 999 give group 0 and are refused, as is a band of 8 or more.
    const int group = id / 1000, band = id % 1000;
    if (group < 1 || group > 5 || band >= bandCount) return false;
    params_.set(static_cast<std::size_t>(1 + (group - 1) * bandCount + band), value);
    return true;
}

void SceneEqualizer::refresh() noexcept {
    globalGain_ = std::pow(10.0, params_[0] / 20);
    for (int b = 0; b < bandCount; ++b) {
        // Groups count from 0 here, one less than the thousands digit of the id: at(2) is the
        // frequency, set through 3000 + b.
        auto at = [&](int group) { return params_[static_cast<std::size_t>(1 + group * bandCount + b)]; };
        const bool bypassed = at(0) != 0;
        const int type = static_cast<int>(at(1));
        const double f = at(2), g = at(3), bw = at(4);
        auto& c = coefficients_[static_cast<std::size_t>(b)];
        bool known = true;
        switch (type) {
            case parametric: c = BiquadCoefficients::parametric(sampleRate_, f, g, bw); break;
            case butterworthLowPass: c = BiquadCoefficients::lowPass(sampleRate_, f); break;
            case butterworthHighPass: c = BiquadCoefficients::highPass(sampleRate_, f); break;
            case lowShelf: c = BiquadCoefficients::lowShelf(sampleRate_, f, g, bw); break;
            case highShelf: c = BiquadCoefficients::highShelf(sampleRate_, f, g, bw); break;
            default: known = false; break;  // types the scenes never use pass the sound through
        }
        active_[static_cast<std::size_t>(b)] = !bypassed && known;
    }
}

void SceneEqualizer::process(const float* const* in, float* const* out, int channels, int frames) noexcept {
    for (int ch = 0; ch < channels; ++ch) {
        auto& states = state_[static_cast<std::size_t>(std::min(ch, channels_ - 1))];
        const float* src = in[ch];
        float* dst = out[ch];
        for (int i = 0; i < frames; ++i) {
            double x = src[i];
            // An inactive band is skipped altogether, so its memory stands still until it is
            // switched on again or reset.
            for (int b = 0; b < bandCount; ++b)
                if (active_[static_cast<std::size_t>(b)])
                    x = states[static_cast<std::size_t>(b)].process(coefficients_[static_cast<std::size_t>(b)], x);
            dst[i] = static_cast<float>(x * globalGain_);
        }
    }
}

void SceneEqualizer::reset() noexcept {
    for (auto& channel : state_)
        for (auto& s : channel) s.reset();
}

}  // namespace platform::audio
