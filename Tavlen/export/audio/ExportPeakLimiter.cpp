/*
 * Limits peaks with a gain that starts to fall before the loud frame leaves the delay line. Each
 * push() stores a frame, finds the lowest gain needed within the look-ahead, averages those minima
 * and applies the result to the oldest held frame; drain() must follow the last process() to
 * release the rest.
 */
#include "Tavlen/export/audio/ExportPeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

ExportPeakLimiter::ExportPeakLimiter(int channelCount, int sampleRate) : channels(channelCount) {
    // At 48 kHz this is 240 frames. The release closes about 1/3840 of the remaining distance per
    // frame.
    lookahead = std::max(1, static_cast<int>(std::round(sampleRate * 0.005)));
    releaseCoefficient = 1 - std::exp(-1.0 / (sampleRate * 0.08));
    const auto L = static_cast<std::size_t>(lookahead);
    delay.assign(L * static_cast<std::size_t>(channels), 0.0f);
    // One slot more than the window, because a new entry goes in before the expired head leaves.
    queueIndex.assign(L + 1, 0);
    queueGain.assign(L + 1, 1.0f);
    window.assign(L, 1.0f);
}

void ExportPeakLimiter::process(const float* samples, std::int64_t frames, std::vector<float>& out) {
    out.reserve(out.size() + static_cast<std::size_t>(frames * channels));
    for (std::int64_t f = 0; f < frames; ++f) {
        const float* frame = samples + f * channels;
        float peak = 0;
        for (int c = 0; c < channels; ++c) peak = std::max(peak, std::fabs(frame[c]));
        if (peak > inputPeak) inputPeak = peak;
        if (peak > ceiling) ++overFrames;
        ++received;
        push(frame, peak, out);
    }
}

void ExportPeakLimiter::drain(std::vector<float>& out) {
    // Silence goes straight to push(), so it changes neither the received count nor the input
    // peak.
    const std::vector<float> silence(static_cast<std::size_t>(channels), 0.0f);
    while (emitted < received) push(silence.data(), 0, out);
}

void ExportPeakLimiter::push(const float* frame, float peak, std::vector<float>& out) {
    const std::int64_t L = lookahead;
    const std::int64_t Q = L + 1;
    const std::int64_t k = fed++;
    std::copy(frame, frame + channels, delay.begin() + (k % L) * channels);
    // A peak of 1.782 needs a gain of 0.5.
    const float required = peak > ceiling ? ceiling / peak : 1.0f;
    while (queueHead < queueTail && queueGain[static_cast<std::size_t>((queueTail - 1) % Q)] >= required) --queueTail;
    // Earlier entries with an equal or higher gain were just dropped, so gains rise from head to
    // tail and the head is the minimum.
    queueIndex[static_cast<std::size_t>(queueTail % Q)] = k;
    queueGain[static_cast<std::size_t>(queueTail % Q)] = required;
    ++queueTail;
    if (k < L - 1) return;
    const std::int64_t g = k - L + 1;
    while (queueIndex[static_cast<std::size_t>(queueHead % Q)] < g) ++queueHead;
    const float m = queueGain[static_cast<std::size_t>(queueHead % Q)];
    const auto slot = static_cast<std::size_t>(g % L);
    if (g >= L) windowSum -= window[slot];
    window[slot] = m;
    windowSum += m;
    // Each averaged minimum covers the frame now leaving, so the mean cannot exceed the gain that
    // frame needs. At the start it divides by the minima present.
    const double target = windowSum / static_cast<double>(std::min(L, g + 1));
    // A lower target applies at once; only the way back up is slowed.
    if (target < gain) {
        gain = target;
    } else {
        gain += releaseCoefficient * (target - gain);
        if (target - gain < 1e-7) gain = target;
    }
    const auto G = static_cast<float>(gain);
    if (G < minimumGain) minimumGain = G;
    if (emitted >= received) return;
    const float* held = delay.data() + slot * static_cast<std::size_t>(channels);
    for (int c = 0; c < channels; ++c) {
        const float v = held[c] * G;
        out.push_back(v);
        outputPeak = std::max(outputPeak, std::fabs(v));
    }
    ++emitted;
}

}  // namespace tavlen
