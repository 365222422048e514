/*
 * Finds the gain that makes up for the loudness a scene adds or removes. `loudnessCompensation`
 * looks up a key of kind and rounded values and, on a miss, has `measureCompensation` play fixed
 * noise through a temporary chain and compare energy in and out. No playing chain is touched.
 */
#include "platform/audio/dsp/SceneChain.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>

namespace platform::audio {

std::vector<float> sceneTestNoise(std::size_t count) {
    std::vector<float> out(count);
    std::uint32_t state = 0x12345678u;
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, hp = 0, prev = 0, lp = 0;
    for (float& sample : out) {
        // The 32-bit wrap-around is the generator's modulus. With the fixed seed, every run yields
        // the same noise and so repeatable gains.
        state = state * 1664525u + 1013904223u;
        const double white = state / 4294967295.0 * 2 - 1;
        b0 = 0.99886 * b0 + 0.0555179 * white;
        b1 = 0.99332 * b1 + 0.0750759 * white;
        b2 = 0.969 * b2 + 0.153852 * white;
        b3 = 0.8665 * b3 + 0.3104856 * white;
        b4 = 0.55 * b4 + 0.5329522 * white;
        b5 = -0.7616 * b5 - 0.016898 * white;
        // `b6` is read before its update below, so it carries the previous white sample.
        const double pink = 0.11 * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + 0.5362 * white);
        b6 = 0.115926 * white;
        hp = 0.987 * (hp + pink - prev);
        prev = pink;
        lp = lp + 0.41 * (hp - lp);
        sample = static_cast<float>(0.5 * lp);
    }
    return out;
}

std::string SceneChain::compensationKey(SceneKind kind, double first, double second) {
    std::string key(rawValue(kind));
    for (double v : {first, second}) {
        char digits[24];
        // 0.504 and 0.5 both become 50 and share one entry; a non-finite value counts as 0.
        const long long hundredths = std::isfinite(v) ? std::llround(v * 100) : 0;  // halves away from zero
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, hundredths);
        key += '|';
        key.append(digits, end);
    }
    return key;
}

float SceneChain::measureCompensation(SceneKind kind, double first, double second) {
    constexpr int blockFrames = 4096;
    constexpr std::size_t length = 57600;  // 1.2 s
    // Skips the start, while echoes and reverb build up. Whole blocks are skipped, so counting
    // really begins at frame 32768, the first multiple of 4096 past this mark.
    constexpr std::size_t countedFrom = 28800;
    auto chain = make(kind, SceneFormat{}, blockFrames);
    if (!chain) return 1;
    chain->tailSeconds = chain->configure(first, second);

    std::vector<float> noise = sceneTestNoise(length);
    double sum = 0;
    for (float x : noise) sum += static_cast<double>(x) * x;
    const double rms = std::max(std::sqrt(sum / static_cast<double>(length)), 1e-9);
    // The level is fixed at 0.1 RMS because distortion responds differently to loud and quiet
    // input.
    for (float& x : noise) x = static_cast<float>(x * (0.1 / rms));

    double inputEnergy = 0, outputEnergy = 0;
    for (std::size_t offset = 0; offset < length; offset += blockFrames) {
        const int n = static_cast<int>(std::min<std::size_t>(blockFrames, length - offset));
        SceneBuffers& in = chain->first();
        for (int ch = 0; ch < in.channels(); ++ch) std::copy_n(noise.data() + offset, n, in.channel(ch));
        SceneBuffers* out = chain->process(n);
        if (!out) return 1;
        if (offset < countedFrom) continue;
        for (int i = 0; i < n; ++i) {
            const double x = noise[offset + static_cast<std::size_t>(i)];
            // Doubled because both output channels were fed the same noise.
            inputEnergy += 2 * x * x;
            const double l = out->channel(0)[i], r = out->channel(out->channels() > 1 ? 1 : 0)[i];
            outputEnergy += l * l + r * r;
        }
    }
    // The negated test also catches NaN.
    if (!(outputEnergy > 0)) return 1;
    return static_cast<float>(std::clamp(std::sqrt(inputEnergy / outputEnergy), 0.25, 4.0));
}

float SceneChain::loudnessCompensation(SceneKind kind, double first, double second) {
    static std::mutex lock;
    static std::unordered_map<std::string, float> cache;
    const std::string key = compensationKey(kind, first, second);
    {
        std::lock_guard guard(lock);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
    }
    // A slow measurement thus never holds up other lookups. Two threads may measure the same key
    // at once; the later store replaces the earlier.
    const float gain = measureCompensation(kind, first, second);  // outside the lock
    std::lock_guard guard(lock);
    cache[key] = gain;
    return gain;
}

}  // namespace platform::audio
