/*
 * Repeats the input through one ring buffer per channel, with a low-pass in the echo path.
 * `setParameter` only stores values; `refresh` turns them into the clamped delay, mix and
 * coefficients that `process` uses.
 */
#include "platform/audio/dsp/SceneDelay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::audio {

// Two spare samples keep the longest delay below the ring size: 96000 in a ring of 96002 at 48
// kHz.
SceneDelay::SceneDelay(double sampleRate, int channels)
    : sampleRate_(sampleRate),
      lines_(static_cast<std::size_t>(std::max(channels, 1)),
             std::vector<float>(static_cast<std::size_t>(sampleRate * maximumDelay) + 2, 0.0f)),
      lowPass_(lines_.size(), 0.0f) {
    params_.set(wetDryMix, 50);
    params_.set(delayTime, 1);
    params_.set(feedback, 50);
    params_.set(lowPassCutoff, 15000);
}

bool SceneDelay::setParameter(int id, float value) {
    if (id < wetDryMix || id > lowPassCutoff) return false;
    params_.set(static_cast<std::size_t>(id), value);
    return true;
}

void SceneDelay::refresh() noexcept {
    mix_ = std::clamp(params_[wetDryMix] / 100.0f, 0.0f, 1.0f);
    const double seconds = std::clamp(static_cast<double>(params_[delayTime]), 0.0, maximumDelay);
    // A delay of 0 would read the slot about to be overwritten, which holds the oldest sample,
    // hence the minimum of 1.
    delay_ = std::clamp<std::size_t>(static_cast<std::size_t>(std::lround(seconds * sampleRate_)), 1,
                                     lines_.front().size() - 1);
    // Staying below 1 in size makes the echoes die away.
    feedback_ = std::clamp(params_[feedback] / 100.0f, -0.999f, 0.999f);
    const double cutoff = std::clamp(static_cast<double>(params_[lowPassCutoff]), 10.0, sampleRate_ / 2);
    lowPassCoefficient_ = static_cast<float>(1 - std::exp(-2 * std::numbers::pi * cutoff / sampleRate_));
}

void SceneDelay::process(const float* const* in, float* const* out, int channels, int frames) noexcept {
    const std::size_t size = lines_.front().size();
    const std::size_t start = write_;
    for (int ch = 0; ch < channels; ++ch) {
        const std::size_t line = std::min(static_cast<std::size_t>(ch), lines_.size() - 1);
        auto& ring = lines_[line];
        float lp = lowPass_[line];
        std::size_t w = start;
        for (int i = 0; i < frames; ++i) {
            // Adding `size` first keeps the unsigned difference from wrapping: size 10, w 2 and
            // delay 5 read slot 7.
            const std::size_t r = (w + size - delay_) % size;
            lp += lowPassCoefficient_ * (ring[r] - lp);
            const float x = in[ch][i];
            // The filtered echo is what goes back in, so each repeat is duller than the last.
            ring[w] = x + feedback_ * lp;
            out[ch][i] = x + (lp - x) * mix_;
            w = (w + 1) % size;
        }
        lowPass_[line] = lp + 1e-20f - 1e-20f;
        // Every channel starts from the same position, so `write_` moves only after the last one.
        if (ch == channels - 1) write_ = w;
    }
}

void SceneDelay::reset() noexcept {
    for (auto& ring : lines_) std::fill(ring.begin(), ring.end(), 0.0f);
    std::fill(lowPass_.begin(), lowPass_.end(), 0.0f);
    write_ = 0;
}

}  // namespace platform::audio
