/*
 * Brings spoken audio to a target loudness and then holds its peaks under a ceiling. `level`
 * measures a gain with `loudnessGain`, applies it and runs `limitPeaks`, which works out one gain
 * per 10 ms window and hands the list to `applyWindowGains` to smooth and apply. Those last two
 * must cut the samples into windows in the same way, because a list of another length is ignored.
 */
#include "Tavlen/ai/audio/AIVoiceLevel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tavlen::AIVoiceLevel {

namespace {

// The integer part of rate × seconds, at least one sample.
std::size_t windowLength(double sampleRate, double seconds) {
    const double length = std::floor(sampleRate * seconds);
    // The negated test also catches NaN, and the bound below keeps the cast in range. A rate of
    // 44100 over 0.01 s gives 441.
    if (!(length >= 1)) return 1;
    return length > 1e9 ? static_cast<std::size_t>(1e9) : static_cast<std::size_t>(length);
}

bool usable(const std::vector<float>& samples, double sampleRate) {
    return !samples.empty() && std::isfinite(sampleRate) && sampleRate > 0;
}

}  // namespace

float loudnessGain(const std::vector<float>& samples, double sampleRate) {
    if (!usable(samples, sampleRate)) return 1.0f;
    const std::size_t w = windowLength(sampleRate, 0.02);
    struct Window {
        double sum;
        std::size_t length;
        float rms;
    };
    // Sums and lengths are kept beside the RMS so that the second pass weighs windows by their
    // samples; the last window may be shorter.
    std::vector<Window> speech;
    speech.reserve(samples.size() / w + 1);
    const float* data = samples.data();
    for (std::size_t at = 0; at < samples.size(); at += w) {
        const std::size_t length = std::min(w, samples.size() - at);
        double sum = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const float x = data[at + i];
            sum += static_cast<double>(x * x);
        }
        const auto rms = static_cast<float>(std::sqrt(sum / static_cast<double>(length)));
        // Pauses stay out of the measure; counted in, they would lower the level and push the gain
        // up.
        if (rms >= speechGate) speech.push_back({sum, length, rms});
    }
    if (speech.empty()) return 1.0f;
    std::vector<float> levels;
    levels.reserve(speech.size());
    for (const Window& window : speech) levels.push_back(window.rms);
    const std::size_t middle = levels.size() / 2;
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(middle), levels.end());
    // A median of 0.05 sets the limit at 0.2, so a click window at 0.5 is dropped. The median
    // comes from the windows themselves, so a few clicks hardly shift it.
    const float limit = 4.0f * levels[middle];
    double total = 0;
    double n = 0;
    for (const Window& window : speech) {
        if (window.rms > limit) continue;
        total += window.sum;
        n += static_cast<double>(window.length);
    }
    if (n < 1 || !(total > 0)) return 1.0f;
    const auto rms = static_cast<float>(std::sqrt(total / n));
    // An RMS of 0.063 gives a gain of 2, 0.252 gives 0.5, and 0.02 would need 6.3 but gets 4.
    return std::min(mostGain, targetRMS / rms);
}

void limitPeaks(std::vector<float>& samples, double sampleRate) {
    if (!usable(samples, sampleRate)) return;
    const std::size_t w = windowLength(sampleRate, 0.01);
    // Rounds up so a partial last window gets a gain too: 1000 samples in windows of 441 make 3.
    const std::size_t count = (samples.size() + w - 1) / w;
    std::vector<float> gains(count, 1.0f);
    bool over = false;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = k * w;
        const std::size_t end = std::min(samples.size(), at + w);
        float peak = 0;
        for (std::size_t i = at; i < end; ++i) peak = std::max(peak, std::fabs(samples[i]));
        if (peak > peakCeiling) {
            // A peak of 1.2 gives 0.891 / 1.2 = 0.7425; windows within the ceiling keep 1.
            gains[k] = peakCeiling / peak;
            over = true;
        }
    }
    if (!over) return;
    applyWindowGains(samples, sampleRate, gains);
}

void applyWindowGains(std::vector<float>& samples, double sampleRate, const std::vector<float>& gains) {
    if (!usable(samples, sampleRate)) return;
    const std::size_t w = windowLength(sampleRate, 0.01);
    const std::size_t count = (samples.size() + w - 1) / w;
    if (gains.size() != count) return;
    // A peak pulls its neighbours down too, so the gain never has to jump at a window's edge.
    std::vector<float> smoothed(count);
    // Reads `gains`, not `smoothed`, so a low gain spreads one window each way and no further: 1,
    // 0.5, 1, 1 becomes 0.5, 0.5, 0.5, 1. Both gains that a sample is interpolated between are
    // then no higher than its own window's gain.
    for (std::size_t k = 0; k < count; ++k) {
        float g = gains[k];
        if (k > 0) g = std::min(g, gains[k - 1]);
        if (k + 1 < count) g = std::min(g, gains[k + 1]);
        smoothed[k] = g;
    }
    // Sample i sits (i - w / 2) / w windows along: between the centres of windows k and k + 1 its
    // gain moves on a straight line; before the first centre and past the last it holds. Worked
    // out a stretch at a time, not with a division and a floor for every sample.
    const std::size_t last = count - 1;
    const std::size_t n = samples.size();
    const double width = static_cast<double>(w);
    float* data = samples.data();
    // The first sample at or past window k's centre.
    auto centreOf = [&](std::size_t k) { return std::min(n, k * w + w / 2 + w % 2); };
    // The clamp catches what float rounding, or a caller's own gains, would leave above the
    // ceiling.
    auto hold = [&](std::size_t from, std::size_t to, float gain) {
        for (std::size_t i = from; i < to; ++i) data[i] = std::clamp(data[i] * gain, -peakCeiling, peakCeiling);
    };
    hold(0, centreOf(0), smoothed[0]);
    for (std::size_t k = 0; k < last; ++k) {
        const double g0 = smoothed[k];
        const double step = (static_cast<double>(smoothed[k + 1]) - g0) / width;
        const double centre = static_cast<double>(k) * width + width / 2;
        // Each stretch starts where the previous one ended, so every sample is scaled once. With
        // windows of 441 the first centre is 220.5, and this stretch runs from sample 221 through
        // 661.
        for (std::size_t i = centreOf(k), end = centreOf(k + 1); i < end; ++i) {
            const double gain = g0 + step * (static_cast<double>(i) - centre);
            data[i] = std::clamp(static_cast<float>(data[i] * gain), -peakCeiling, peakCeiling);
        }
    }
    hold(centreOf(last), n, smoothed[last]);
}

std::vector<float> level(std::vector<float> samples, double sampleRate) {
    if (!usable(samples, sampleRate)) return samples;
    const float g = loudnessGain(samples, sampleRate);
    if (g != 1.0f)
        for (float& x : samples) x *= g;
    // Comes after the gain, which can lift peaks over the ceiling, and runs even at a gain of 1,
    // since the input may already exceed it.
    limitPeaks(samples, sampleRate);
    return samples;
}

}  // namespace tavlen::AIVoiceLevel
