/*
 * Turns dry audio into a wet reverb signal and adds it back to the sound. A recipe enters through
 * the static `send`, which has `render` run a fresh reverb over the input and a silent tail, then
 * scales the result by peak. Both inputs are summed to one mono value that feeds two separate
 * channels, so the wet sound's width comes from their differing delay lengths alone. The delay
 * lines carry state from sample to sample, so pairs must be processed in time order.
 */
#include "Tavlen/tools/soundeffects/SFXReverb.h"

#include <algorithm>

namespace tavlen {

namespace {

// Freeverb's 44.1 kHz tunings scaled by 48000/44100 and truncated.
constexpr std::array<std::size_t, 8> kFreeverbCombLengths = {1214, 1293, 1389, 1475, 1547, 1622, 1694, 1760};
constexpr std::array<std::size_t, 4> kFreeverbAllpassLengths = {605, 480, 371, 244};
constexpr std::size_t kFreeverbStereoSpread = 25;

double reverbClampUnit(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

SFXReverb::SFXReverb(double room, double damping) {
    // Clamping the room keeps the feedback at 0.98 or below, so the combs die away; at 1 they
    // would ring on. A room of 0.5 gives 0.84.
    const double feedback = 0.7 + 0.28 * reverbClampUnit(room);
    const double damp1 = 0.4 * reverbClampUnit(damping);
    const double damp2 = 1 - damp1;
    for (Channel* channel : {&left_, &right_}) {
        const std::size_t spread = channel == &right_ ? kFreeverbStereoSpread : 0;
        for (std::size_t i = 0; i < kFreeverbCombLengths.size(); ++i) {
            SFXComb& comb = channel->combs[i];
            comb.buffer.assign(kFreeverbCombLengths[i] + spread, 0.0);
            comb.feedback = feedback;
            comb.damp1 = damp1;
            comb.damp2 = damp2;
        }
        for (std::size_t i = 0; i < kFreeverbAllpassLengths.size(); ++i) {
            channel->allpasses[i].buffer.assign(kFreeverbAllpassLengths[i] + spread, 0.0);
        }
    }
}

double SFXReverb::Channel::process(double input) {
    double value = 0;
    // The combs run in parallel on the same input and are summed; the all-passes then run in
    // series on that sum.
    for (SFXComb& comb : combs) {
        value += comb.process(input);
    }
    for (SFXAllpass& allpass : allpasses) {
        value = allpass.process(value);
    }
    return value;
}

std::array<double, 2> SFXReverb::process(double leftInput, double rightInput) {
    const double input = (leftInput + rightInput) * 0.015;
    return {3 * left_.process(input), 3 * right_.process(input)};
}

SFXBuffer SFXReverb::render(const SFXBuffer& input, double room, double damping, double tail) {
    const double tailSamples = tail * 48000;
    const long extra = tailSamples > 0 ? static_cast<long>(tailSamples) : 0;
    SFXBuffer wet(static_cast<long>(input.size()) + extra);
    SFXReverb reverb(room, damping);
    for (std::size_t i = 0; i < wet.size(); ++i) {
        const bool inside = i < input.size();
        const auto out = reverb.process(inside ? input.left[i] : 0.0, inside ? input.right[i] : 0.0);
        wet.left[i] = out[0];
        wet.right[i] = out[1];
    }
    return wet;
}

void SFXReverb::send(SFXBuffer& dry, const SFXBuffer& input, double size, double damping, double tail,
                     double sendGain, std::optional<double> referencePeak) {
    if (size <= 0.01) {
        return;
    }
    const double sc = std::min(size, 1.0);
    // The wet sound is finished in its own buffer before `dry` changes, so callers may pass one
    // buffer as both `dry` and `input`.
    const SFXBuffer wet = render(input, 0.5 + 0.47 * sc, damping, tail);
    const double wetPeak = wet.peak();
    const double reference = referencePeak.value_or(dry.peak());
    if (wetPeak > 0 && reference > 0) {
        // With size 0.5, send gain 0.4, reference peak 0.8 and wet peak 0.1 the factor is 1.6,
        // which puts the wet peak at 0.16.
        dry.mix(wet, sc * (reference / wetPeak) * sendGain, 0);
    }
}

}  // namespace tavlen
