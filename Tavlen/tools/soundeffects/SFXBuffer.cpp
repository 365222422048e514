/*
 * Edits and measures stereo samples in place. Both channels must keep the same length, because
 * size(), the bounds check in add() and the loops over both channels rely on the length of the
 * left one; the constructor and resize() keep them equal. The finishing steps build on each other:
 * normalizePeak() takes its factor from peak() and applies it with scale().
 */
#include "Tavlen/tools/soundeffects/SFXBuffer.h"

#include "platform/audio/dsp/AudioKWeighting.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavlen {

namespace {

constexpr long kSFXBufferRate = 48000;

// Samples in `seconds`, truncated, never more than `length`.
long sfxFadeSamples(double seconds, std::size_t length) {
    const double raw = seconds * kSFXBufferRate;
    // Limited before the cast, since turning a double too large for a long into one is undefined.
    // Zero, negative and NaN lengths give 0, which leaves the buffer without a fade.
    const long count = raw > 0 ? static_cast<long>(std::min(raw, static_cast<double>(length))) : 0;
    return std::min(count, static_cast<long>(length));
}

}  // namespace

SFXBuffer::SFXBuffer(long count)
    : left(static_cast<std::size_t>(count > 0 ? count : 0), 0.0),
      right(static_cast<std::size_t>(count > 0 ? count : 0), 0.0) {}

std::vector<std::vector<float>> SFXBuffer::floatChannels() const {
    std::vector<std::vector<float>> channels(2);
    channels[0].assign(left.begin(), left.end());
    channels[1].assign(right.begin(), right.end());
    return channels;
}

SFXBuffer::PanGains SFXBuffer::panGains(double pan) {
    // Maps -1 ... 1 to a quarter circle, so the squares of the two gains add up to 1; the centre
    // gives about 0.707 to each side. Beyond that range a gain turns negative.
    const double angle = (pan + 1) * std::numbers::pi / 4;
    return {std::cos(angle), std::sin(angle)};
}

void SFXBuffer::panAdd(long index, double value, double pan) { panAdd(index, value, panGains(pan)); }

void SFXBuffer::add(long index, double leftValue, double rightValue) {
    if (index < 0 || static_cast<std::size_t>(index) >= left.size()) {
        return;
    }
    left[static_cast<std::size_t>(index)] += leftValue;
    right[static_cast<std::size_t>(index)] += rightValue;
}

void SFXBuffer::resize(long count) {
    const auto length = static_cast<std::size_t>(count > 0 ? count : 0);
    left.resize(length, 0.0);
    right.resize(length, 0.0);
}

double SFXBuffer::peak() const {
    double largest = 0;
    for (const double v : left) {
        largest = std::max(largest, std::abs(v));
    }
    for (const double v : right) {
        largest = std::max(largest, std::abs(v));
    }
    return largest;
}

void SFXBuffer::mix(const SFXBuffer& other, double gain, long offset) {
    // A negative offset counts as 0 and doesn't cut the start of `other`. At offset 3, five
    // samples need a length of 8.
    const long start = std::max(offset, 0L);
    const std::size_t needed = static_cast<std::size_t>(start) + other.size();
    if (size() < needed) {
        resize(static_cast<long>(needed));
    }
    for (std::size_t i = 0; i < other.size(); ++i) {
        left[static_cast<std::size_t>(start) + i] += gain * other.left[i];
        right[static_cast<std::size_t>(start) + i] += gain * other.right[i];
    }
}

void SFXBuffer::scale(double gain) {
    for (double& v : left) {
        v *= gain;
    }
    for (double& v : right) {
        v *= gain;
    }
}

void SFXBuffer::normalizePeak(double decibels) {
    const double current = peak();
    // Silence would divide by zero. For a peak of 0.25 and a target of -6 dB the factor is 0.501 /
    // 0.25, about 2.
    if (current > 0) {
        scale(std::pow(10.0, decibels / 20) / current);
    }
}

void SFXBuffer::fadeIn(double seconds) {
    const long m = sfxFadeSamples(seconds, size());
    for (long k = 0; k < m; ++k) {
        const double s = static_cast<double>(k) / static_cast<double>(m);
        // A quarter of the way in, the gain is 0.0625 * 2.5, about 0.16. It would reach 1 at
        // sample m, the first one left untouched.
        const double gain = s * s * (3 - 2 * s);
        left[static_cast<std::size_t>(k)] *= gain;
        right[static_cast<std::size_t>(k)] *= gain;
    }
}

void SFXBuffer::fadeOut(double seconds) {
    const long m = sfxFadeSamples(seconds, size());
    const std::size_t length = size();
    for (long k = 0; k < m; ++k) {
        const double gain = static_cast<double>(k) / static_cast<double>(m);
        // k counts back from the end, so the gain rises away from the last sample.
        left[length - 1 - static_cast<std::size_t>(k)] *= gain;
        right[length - 1 - static_cast<std::size_t>(k)] *= gain;
    }
}

void SFXBuffer::reverse() {
    std::reverse(left.begin(), left.end());
    std::reverse(right.begin(), right.end());
}

double SFXBuffer::maxMomentaryLoudness() const {
    if (empty()) {
        return -200;
    }
    // The export meter's 48 kHz K-weighting, one filter per channel, each run once over its
    // whole channel in 64-bit.
    platform::audio::AudioKWeighting weightLeft, weightRight;
    std::vector<double> power(size());
    for (std::size_t i = 0; i < power.size(); ++i) {
        const double l = weightLeft.process(left[i]);
        const double r = weightRight.process(right[i]);
        power[i] = l * l + r * r;
    }
    constexpr std::size_t kWindow = 19200;
    constexpr std::size_t kHop = 4800;
    const std::size_t window = std::min(kWindow, power.size());
    double loudest = -200;
    bool first = true;
    // Only full windows count: 48000 samples give seven, starting at 0 to 28800, while of 20000
    // samples the last 800 fall in none.
    for (std::size_t start = 0; start + window <= power.size(); start += kHop) {
        double sum = 0;
        for (std::size_t i = start; i < start + window; ++i) {
            sum += power[i];
        }
        // The tiny addend keeps the logarithm finite: pure silence comes out at -200.691.
        const double loudness = -0.691 + 10 * std::log10(sum / static_cast<double>(window) + 1e-20);
        // The first window is taken whatever its value, because silence lies below the starting
        // value of -200.
        if (first || loudness > loudest) {
            loudest = loudness;
            first = false;
        }
    }
    return loudest;
}

}  // namespace tavlen
