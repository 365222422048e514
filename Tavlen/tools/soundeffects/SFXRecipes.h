#pragma once
// The recipes of the sixteen presets and the small pieces they share: each turns the effective
// parameters and the rendering's one generator into raw stereo audio and a hit mark, before the
// finishing chain.
#include "Tavlen/tools/soundeffects/SFXBuffer.h"
#include "Tavlen/tools/soundeffects/SFXFilters.h"
#include "Tavlen/tools/soundeffects/SFXRandom.h"
#include "Tavlen/tools/soundeffects/SoundEffectRender.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace tavlen {

struct SFXRecipeInput {
    double pitch = 1;
    double brightness = 0.5;
    // Seconds, the preset's default when the caller gave none.
    double duration = 1;
    // The preset's default when the caller gave none; 0 for presets without reverb.
    double size = 0;
    std::int64_t variation = 0;
};

struct SFXRecipeResult {
    SFXBuffer audio;
    double hitAt = 0;
    SoundEffectRender::HitKind hitKind = SoundEffectRender::HitKind::peak;
};

namespace sfx {

using Biquad = SFXBiquad::Kind;

inline constexpr double kRate = 48000;
// The gains of a centred sound, as the equal-power pan gives them at 0 (in doubles the two
// differ in their last bit).
inline const double kCentreLeft = std::cos(std::numbers::pi / 4);
inline const double kCentreRight = std::sin(std::numbers::pi / 4);

// Samples in `seconds`, truncated toward zero.
inline long samples(double seconds) { return seconds > 0 ? static_cast<long>(seconds * kRate) : 0; }
inline double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
inline double ramp(double v) { return clamp01(v); }
inline double smoothstep(double k) { return k * k * (3 - 2 * k); }

inline void centre(SFXBuffer& buffer, long index, double value) {
    buffer.add(index, value * kCentreLeft, value * kCentreRight);
}

// Cuts the buffer at `seconds` (when longer) and fades out its end: the reverb tail of a
// recipe never runs past this point, whatever the size.
inline void cutAndFade(SFXBuffer& buffer, double seconds, double fade) {
    buffer.resize(std::min(static_cast<long>(buffer.size()), samples(seconds)));
    buffer.fadeOut(fade);
}

// A sine oscillator with its phase in cycles; the frequency may change every sample and the
// phase carries over, so glides stay click-free.
class SFXOscillator {
public:
    // sin(2 pi phase) of the current phase, then one sample's step at `frequency`.
    double next(double frequency) {
        const double value = std::sin(2 * std::numbers::pi * phase_);
        advance(frequency);
        return value;
    }
    double phase() const { return phase_; }
    void advance(double frequency) {
        phase_ += frequency / kRate;
        if (phase_ >= 1) {
            phase_ -= std::floor(phase_);
        }
    }

private:
    double phase_ = 0;
};

// Swept noise.
SFXRecipeResult renderWhoosh(const SFXRecipeInput& input, SFXRandom& random, bool swoosh);
SFXRecipeResult renderSuction(const SFXRecipeInput& input, SFXRandom& random);
SFXRecipeResult renderRiser(const SFXRecipeInput& input, SFXRandom& random);
SFXRecipeResult renderDownlifter(const SFXRecipeInput& input, SFXRandom& random);
// Tonal.
SFXRecipeResult renderDing(const SFXRecipeInput& input, SFXRandom& random);
SFXRecipeResult renderSparkle(const SFXRecipeInput& input, SFXRandom& random);
SFXRecipeResult renderBeep(const SFXRecipeInput& input);
// Impulsive.
SFXRecipeResult renderImpact(const SFXRecipeInput& input, SFXRandom& random);
SFXRecipeResult renderBoom(const SFXRecipeInput& input, SFXRandom& random);
SFXRecipeResult renderHit(const SFXRecipeInput& input, SFXRandom& random);
SFXRecipeResult renderPop(const SFXRecipeInput& input, SFXRandom& random);
SFXRecipeResult renderClick(const SFXRecipeInput& input, SFXRandom& random);
SFXRecipeResult renderTick(const SFXRecipeInput& input, SFXRandom& random);
SFXRecipeResult renderGlitch(const SFXRecipeInput& input, SFXRandom& random);
SFXRecipeResult renderShutter(const SFXRecipeInput& input, SFXRandom& random);

}  // namespace sfx
}  // namespace tavlen
