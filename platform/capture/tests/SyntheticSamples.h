#pragma once
// Samples as a capture stream hands them on, made up: a moving BGRA pattern and sine blocks.
#include "platform/capture/CaptureSample.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace capturetest {

using platform::capture::CapturePicture;
using platform::capture::CaptureSample;
using platform::capture::CaptureSound;

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kSecond = 1'000'000'000;

// A gradient with a bright bar that moves with `index`, so every picture differs.
inline CapturePicture movingPicture(int width, int height, int index) {
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(width) * height * 4);
    const int bar = (index * 7) % width;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bytes->data() + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const bool onBar = x >= bar && x < bar + width / 10;
            row[x * 4 + 0] = onBar ? 255 : static_cast<uint8_t>((x * 255) / width);
            row[x * 4 + 1] = onBar ? 255 : static_cast<uint8_t>((y * 255) / height);
            row[x * 4 + 2] = onBar ? 255 : static_cast<uint8_t>(((x + y + index) * 3) & 0xff);
            row[x * 4 + 3] = 255;
        }
    }
    return {width, height, width * 4, std::move(bytes)};
}

inline CaptureSample screenSample(int64_t hostNs, CapturePicture picture, int64_t durationNs = 0) {
    CaptureSample s;
    s.presentationTimeNs = hostNs;
    s.durationNs = durationNs;
    s.frameStatus = 0;
    s.picture = std::move(picture);
    return s;
}

// `frames` frames of a sine at `hz`, the same on every channel, continuing from frame `first`.
inline CaptureSound sine(double hz, int sampleRate, int channels, int64_t first, int frames, float level = 0.5f) {
    CaptureSound sound;
    sound.sampleRate = sampleRate;
    sound.channels = channels;
    sound.samples.resize(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(first + i) / sampleRate;
        const float v = level * static_cast<float>(std::sin(2 * std::numbers::pi * hz * t));
        for (int c = 0; c < channels; ++c) sound.samples[static_cast<size_t>(i) * channels + c] = v;
    }
    return sound;
}

inline CaptureSample soundSample(int64_t hostNs, CaptureSound sound) {
    CaptureSample s;
    s.presentationTimeNs = hostNs;
    s.durationNs = sound.frameCount() * kSecond / sound.sampleRate;
    s.sound = std::move(sound);
    return s;
}

}  // namespace capturetest
