/*
 * Builds a stereo reverb from eight delay lines that feed back into each other. refresh turns the
 * stored parameters into line lengths, damping coefficients and gains; process then reads, damps,
 * mixes and rewrites the lines frame by frame. The constructor makes the lines at their greatest
 * length, so later changes of delay only move the point where each one wraps.
 */
#include "platform/audio/dsp/SceneReverb.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

SceneReverb::SceneReverb(double sampleRate, int) : sampleRate_(sampleRate) {
    for (auto& line : lines_) line.assign(static_cast<std::size_t>(sampleRate * longestDelay) + 1, 0.0f);
    params_.set(dryWetMix, 100);
    params_.set(gain, 0);
    params_.set(minDelayTime, 0.008f);
    params_.set(maxDelayTime, 0.05f);
    params_.set(decayTimeAt0Hz, 1);
    params_.set(decayTimeAtNyquist, 0.5f);
    params_.set(randomizeReflections, 1);
}

bool SceneReverb::setParameter(int id, float value) {
    // The ids run from 0 to 6 without a gap and serve directly as table indices. Values are stored
    // as given; refresh limits them.
    if (id < dryWetMix || id > randomizeReflections) return false;
    params_.set(static_cast<std::size_t>(id), value);
    return true;
}

void SceneReverb::refresh() noexcept {
    mix_ = std::clamp(params_[dryWetMix] / 100.0f, 0.0f, 1.0f);
    outputGain_ = static_cast<float>(std::pow(10.0, params_[gain] / 20.0));
    const std::size_t capacity = lines_.front().size() - 1;
    const double minDelay = std::clamp(static_cast<double>(params_[minDelayTime]), 0.0001, longestDelay);
    // The minimum is settled first and is the lower bound here, so a maximum below it collapses
    // the range: 0.08 s and 0.05 s give 0.08 s for both.
    const double maxDelay = std::clamp(static_cast<double>(params_[maxDelayTime]), minDelay, longestDelay);
    const double decay0 = std::max(static_cast<double>(params_[decayTimeAt0Hz]), 0.001);
    const double decayN = std::max(static_cast<double>(params_[decayTimeAtNyquist]), 0.001);
    // The seed moves the lengths inside their slots, as a new reflection pattern would.
    std::uint32_t seed = 0x9E3779B9u * static_cast<std::uint32_t>(std::max(1.0f, params_[randomizeReflections]));
    for (int i = 0; i < lineCount; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double jitter = 0.25 + 0.5 * (seed >> 8) / 16777216.0;
        const double seconds = minDelay + (maxDelay - minDelay) * (i + jitter) / lineCount;
        const auto n = std::clamp<std::size_t>(static_cast<std::size_t>(seconds * sampleRate_) | 1, 3, capacity);
        const auto k = static_cast<std::size_t>(i);
        length_[k] = n;
        // A line that became shorter may leave its position beyond the new end: 600 in a line of
        // 481 becomes 119.
        position_[k] %= n;
        // Loop gains that fall by 60 dB in the decay time at 0 Hz and at Nyquist.
        const double g0 = std::pow(10.0, -3.0 * static_cast<double>(n) / (sampleRate_ * decay0));
        const double gn = std::pow(10.0, -3.0 * static_cast<double>(n) / (sampleRate_ * decayN));
        // The damping filter has gain b/(1−a) at 0 Hz and b/(1+a) at Nyquist, and these two
        // formulas make them g0 and gn. With g0 = 0.501 and gn = 0.251, a is about 0.332 and b
        // about 0.335.
        const double a = (g0 - gn) / (g0 + gn);
        a_[k] = static_cast<float>(a);
        b_[k] = static_cast<float>(g0 * (1 - a));
    }
}

// Needs at least one channel. With one, the right input is the left one again; channels past the
// second are copied through dry.
void SceneReverb::process(const float* const* in, float* const* out, int channels, int frames) noexcept {
    const float* left = in[0];
    const float* right = in[channels > 1 ? 1 : 0];
    std::array<float, lineCount> v{};
    for (int i = 0; i < frames; ++i) {
        for (std::size_t k = 0; k < lineCount; ++k) {
            const float delayed = lines_[k][position_[k]];
            // Adding and subtracting 1e-20 rounds far smaller values to zero, so a fading tail
            // does not linger in slow denormal numbers. It depends on the sums being evaluated in
            // the written order.
            damping_[k] = b_[k] * delayed + a_[k] * damping_[k] + 1e-20f - 1e-20f;
            v[k] = damping_[k];
        }
        // Taken before the mix below overwrites v. Even lines return to the left and odd ones to
        // the right, matching the sides that feed them.
        float wetL = v[0] + v[2] + v[4] + v[6];
        float wetR = v[1] + v[3] + v[5] + v[7];
        // Fast Hadamard mix of the eight returns (orthogonal: it neither adds nor loses energy).
        for (std::size_t h = 1; h < lineCount; h <<= 1)
            for (std::size_t j = 0; j < lineCount; j += h << 1)
                for (std::size_t m = j; m < j + h; ++m) {
                    const float p = v[m], q = v[m + h];
                    v[m] = p + q;
                    v[m + h] = p - q;
                }
        // The three butterfly passes stretch the vector by √8, which this undoes: a single 1
        // becomes eight values of 0.354 with a total energy of 1.
        const float scale = 0.35355339f;  // 1/√8
        for (std::size_t k = 0; k < lineCount; ++k) {
            const float input = (k & 1) ? right[i] : left[i];
            // Replaces the sample just read, which becomes audible again after length_ frames. All
            // eight reads come first because each new value depends on every line.
            lines_[k][position_[k]] = v[k] * scale + input;
            if (++position_[k] >= length_[k]) position_[k] = 0;
        }
        wetL *= 0.5f * outputGain_;
        wetR *= 0.5f * outputGain_;
        out[0][i] = left[i] + (wetL - left[i]) * mix_;
        if (channels > 1) out[1][i] = right[i] + (wetR - right[i]) * mix_;
    }
    for (int ch = 2; ch < channels; ++ch) std::copy(in[ch], in[ch] + frames, out[ch]);
}

void SceneReverb::reset() noexcept {
    // Clears the whole buffer and not just the length in use, since a longer delay set later would
    // otherwise bring old samples back.
    for (auto& line : lines_) std::fill(line.begin(), line.end(), 0.0f);
    damping_.fill(0);
    position_.fill(0);
}

}  // namespace platform::audio
