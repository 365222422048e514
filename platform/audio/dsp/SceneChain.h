#pragma once
// The effect chain of one clip's sound scene: one or two effects chosen by the scene's kind,
// set from the scene's two control values, rendering blocks of non-interleaved float audio
// between two buffer sets made up front. `process` and `reset` run on the real-time render
// thread (no lock, no allocation); `configure` may run on another thread meanwhile, since the
// effects take their parameters atomically. The chain gives only the effected sound; the
// caller blends it with the dry sound by the scene's amount.

#include "platform/audio/dsp/SceneEffect.h"

#include <atomic>
#include <string>
#include <string_view>
#include <memory>
#include <vector>

namespace platform::audio {

// The nine scene kinds, in the order of the timeline's scene kinds.
enum class SceneKind { telephone, megaphone, radio, room, bathroom, hall, outdoor, forest, valley };

enum class SceneUnitSubtype { distortion, nBandEQ, delay, reverb2 };

// Non-interleaved 32-bit float at a sample rate; the engine's is 48 kHz stereo.
struct SceneFormat {
    double sampleRate = 48000;
    int channels = 2;
};

// `channels` buffers of `capacity` frames each, zero-filled when made.
class SceneBuffers {
public:
    SceneBuffers(int channels, int capacity);
    int channels() const { return static_cast<int>(pointers_.size()); }
    int capacity() const { return capacity_; }
    float* channel(int i) { return pointers_[static_cast<std::size_t>(i)]; }
    const float* const* data() const { return pointers_.data(); }
    float* const* data() { return pointers_.data(); }

private:
    int capacity_;
    std::vector<float> memory_;
    std::vector<float*> pointers_;
};

struct SceneUnit {
    SceneUnitSubtype subtype;
    std::unique_ptr<SceneEffect> effect;
    double sampleTime = 0;  // frames rendered so far; grows across resets

    // None for a format the effect cannot run.
    static std::unique_ptr<SceneUnit> make(SceneUnitSubtype subtype, SceneFormat format, int maxFrames);
};

class SceneChain {
public:
    // None when any unit of the kind cannot be made.
    static std::unique_ptr<SceneChain> make(SceneKind kind, SceneFormat format, int maxFrames);

    // Sets every unit from the scene's control values; returns the tail in seconds, which
    // the caller stores in `tailSeconds`.
    double configure(double first, double second);
    // Renders the block the caller wrote into `first()` and returns the buffers holding the
    // result (owned by the chain, valid until the next call); none for a frame count below 1
    // or above `maxFrames`.
    SceneBuffers* process(int frames) noexcept;
    void reset() noexcept;

    SceneBuffers& first() { return first_; }
    SceneBuffers& second() { return second_; }
    SceneKind kind() const { return kind_; }
    int maxFrames() const { return maxFrames_; }
    const std::vector<std::unique_ptr<SceneUnit>>& units() const { return units_; }

    // Read by the renderer and the feeder, written by the feeder.
    std::atomic<double> tailSeconds{0.1};

    // The gain that brings the chain's output of a fixed noise to the noise's own loudness,
    // 0.25 ... 4; measured once per kind and hundredths of the two values, then cached.
    // Any thread.
    static float loudnessCompensation(SceneKind kind, double first, double second);
    // The cache key: "hall|50|50" for a hall at 0.5 and 0.5.
    static std::string compensationKey(SceneKind kind, double first, double second);
    // The measurement itself, uncached.
    static float measureCompensation(SceneKind kind, double first, double second);

private:
    SceneChain(SceneKind kind, SceneFormat format, int maxFrames);
    void set(std::size_t unit, int id, double value);

    SceneKind kind_;
    int maxFrames_;
    std::vector<std::unique_ptr<SceneUnit>> units_;
    SceneBuffers first_;
    SceneBuffers second_;
};

std::string_view rawValue(SceneKind kind);

// The test noise of the loudness measurement: LCG white noise through a pink filter, a DC
// blocker and a one-pole low-pass, from a fixed state.
std::vector<float> sceneTestNoise(std::size_t count);

}  // namespace platform::audio
