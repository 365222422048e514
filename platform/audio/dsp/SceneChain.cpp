/*
 * Builds, sets and runs the effects of one sound scene. `make` takes the effect list for a kind
 * from `subtypes` and creates the units in signal order; `configure` turns the two control values
 * into parameters and commits them; `process` then passes each block from unit to unit, swapping
 * two buffer sets. `configure` addresses units by their index, so its cases and the lists in
 * `subtypes` must change together. The caller fills `first()` before each `process` and reads the
 * result from the returned buffers.
 */
#include "platform/audio/dsp/SceneChain.h"

#include "platform/audio/dsp/SceneDelay.h"
#include "platform/audio/dsp/SceneDistortion.h"
#include "platform/audio/dsp/SceneEqualizer.h"
#include "platform/audio/dsp/SceneReverb.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace platform::audio {

// All channels lie end to end in one block: with a capacity of 512, channel 1 starts at float 512.
// `pointers_` aims into `memory_`, so that vector must not be resized later. `capacity_` has to
// stay declared before `memory_`, whose size is computed from it.
SceneBuffers::SceneBuffers(int channels, int capacity)
    : capacity_(std::max(capacity, 1)),
      memory_(static_cast<std::size_t>(std::max(channels, 1)) * static_cast<std::size_t>(capacity_), 0.0f) {
    for (int i = 0; i < std::max(channels, 1); ++i)
        pointers_.push_back(memory_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(capacity_));
}

std::unique_ptr<SceneUnit> SceneUnit::make(SceneUnitSubtype subtype, SceneFormat format, int maxFrames) {
    // The range is written as a negated test so that a NaN sample rate, which fails both
    // comparisons, is refused too.
    if (!(format.sampleRate >= 8000 && format.sampleRate <= 384000) || format.channels < 1 || format.channels > 8 ||
        maxFrames < 1)
        return nullptr;
    auto unit = std::make_unique<SceneUnit>();
    unit->subtype = subtype;
    switch (subtype) {
        case SceneUnitSubtype::distortion: unit->effect = std::make_unique<SceneDistortion>(); break;
        case SceneUnitSubtype::nBandEQ:
            unit->effect = std::make_unique<SceneEqualizer>(format.sampleRate, format.channels);
            break;
        case SceneUnitSubtype::delay: unit->effect = std::make_unique<SceneDelay>(format.sampleRate, format.channels); break;
        case SceneUnitSubtype::reverb2:
            unit->effect = std::make_unique<SceneReverb>(format.sampleRate, format.channels);
            break;
    }
    return unit;
}

namespace {

// The order is the signal order and also fixes the indices used in `configure`: for a telephone,
// unit 0 is the distortion and unit 1 the equaliser.
std::vector<SceneUnitSubtype> subtypes(SceneKind kind) {
    using S = SceneUnitSubtype;
    switch (kind) {
        case SceneKind::telephone: case SceneKind::megaphone: case SceneKind::radio: return {S::distortion, S::nBandEQ};
        case SceneKind::room: case SceneKind::bathroom: case SceneKind::hall: return {S::reverb2};
        case SceneKind::outdoor: return {S::nBandEQ, S::delay};
        case SceneKind::forest: return {S::nBandEQ, S::reverb2};
        case SceneKind::valley: return {S::delay, S::reverb2};
    }
    // Reached only by a value outside the enum. The chain then has no units, and `process` hands
    // back its input buffers.
    return {};
}

struct Band {
    int type;
    double frequency, gainDB, octaves;
};

}  // namespace

SceneChain::SceneChain(SceneKind kind, SceneFormat format, int maxFrames)
    : kind_(kind), maxFrames_(maxFrames), first_(format.channels, maxFrames), second_(format.channels, maxFrames) {}

std::unique_ptr<SceneChain> SceneChain::make(SceneKind kind, SceneFormat format, int maxFrames) {
    // Checked before construction, because `SceneBuffers` would quietly raise a zero count to 1.
    if (maxFrames < 1 || format.channels < 1) return nullptr;
    // The constructor is private, out of reach of `make_unique`, hence the plain `new`.
    std::unique_ptr<SceneChain> chain(new SceneChain(kind, format, maxFrames));
    for (SceneUnitSubtype s : subtypes(kind)) {
        auto unit = SceneUnit::make(s, format, maxFrames);
        if (!unit) return nullptr;
        chain->units_.push_back(std::move(unit));
    }
    return chain;
}

// The index is not checked, so it must be one that `subtypes` provides for this kind.
void SceneChain::set(std::size_t unit, int id, double value) {
    units_[unit]->effect->setParameter(id, static_cast<float>(value));
}

// The value `f` mostly drives times and distortion, `s` mostly mix levels and filter edges. The
// returned tail is an estimate in seconds of how long the effects sound on after the input ends;
// reverb and valley tails are capped at 6.
double SceneChain::configure(double f, double s) {
    using D = SceneDistortion;
    using E = SceneEqualizer;
    using R = SceneReverb;
    using L = SceneDelay;
    // Writes the bands into consecutive slots, adding the slot number to each parameter's base id.
    // The list must not be longer than `bandCount`, or the ids would run past their group.
    auto equalizer = [&](std::size_t unit, std::initializer_list<Band> bands) {
        set(unit, E::globalGain, 0);
        int slot = 0;
        for (const Band& b : bands) {
            set(unit, E::filterType + slot, b.type);
            set(unit, E::frequency + slot, b.frequency);
            set(unit, E::gain + slot, b.gainDB);
            set(unit, E::bandwidth + slot, b.octaves);
            set(unit, E::bypassBand + slot, 0);
            ++slot;
        }
        // Slots beyond the list are bypassed so that they add no filtering of their own: the
        // forest's single band leaves slot 0 active and all later ones off.
        for (; slot < E::bandCount; ++slot) set(unit, E::bypassBand + slot, 1);
    };
    struct Reverb {
        double mix, minDelay, maxDelay, decay, nyquistFactor;
    };
    auto reverb = [&](std::size_t unit, const Reverb& r) {
        set(unit, R::dryWetMix, r.mix);
        set(unit, R::gain, 0);
        set(unit, R::minDelayTime, r.minDelay);
        set(unit, R::maxDelayTime, r.maxDelay);
        set(unit, R::decayTimeAt0Hz, r.decay);
        set(unit, R::decayTimeAtNyquist, r.decay * r.nyquistFactor);
        set(unit, R::randomizeReflections, 1);
        // A longest delay of 0.12 s with a decay of 3.5 s gives 0.12 + 5.25 = 5.37 s.
        return std::min(r.maxDelay + 1.5 * r.decay, 6.0);
    };
    // The numbers come in pairs, the two ends given to `scaled`: the first four pairs follow `f`,
    // the low and high pairs follow `s`. The cases fill this by position, so moving a field
    // changes every row.
    struct Speaker {
        double squared0, squared1, cubic0, cubic1, poly0, poly1, clip0, clip1, low0, low1, high0, high1;
        Band band;
    };
    auto speaker = [&](const Speaker& k) {
        set(0, D::delayMix, 0);
        set(0, D::decimationMix, 0);
        set(0, D::ringModMix, 0);
        set(0, D::linearTerm, 1);
        set(0, D::squaredTerm, scaled(k.squared0, k.squared1, f));
        set(0, D::cubicTerm, scaled(k.cubic0, k.cubic1, f));
        set(0, D::polynomialMix, scaled(k.poly0, k.poly1, f));
        set(0, D::softClipGain, scaled(k.clip0, k.clip1, f));
        set(0, D::finalMix, 100);
        const double low = scaled(k.low0, k.low1, s), high = scaled(k.high0, k.high1, s);
        // Each edge takes two slots with the same cut-off, so a speaker fills five slots including
        // its own band.
        equalizer(1, {{E::butterworthHighPass, low, 0, 0.5},
                      {E::butterworthHighPass, low, 0, 0.5},
                      {E::butterworthLowPass, high, 0, 0.5},
                      {E::butterworthLowPass, high, 0, 0.5},
                      k.band});
        return 0.1;
    };

    double tail = 0.1;
    switch (kind_) {
        case SceneKind::telephone:
            // The pairs 450, 200 and 2800, 5000 bound the passband: 2350 Hz wide at one end of
            // `s`, 4800 Hz at the other.
            tail = speaker({0, 2, 0, 6, 0, 40, -6, 12, 450, 200, 2800, 5000, {E::parametric, 1800, 3, 1.0}});
            break;
        case SceneKind::megaphone:
            tail = speaker({1, 4, 4, 16, 30, 80, 0, 18, 650, 350, 3500, 6000, {E::parametric, 2000, 6, 0.8}});
            break;
        case SceneKind::radio:
            tail = speaker({0, 0, 0, 3, 0, 25, -12, 6, 250, 120, 4000, 7500, {E::parametric, 1200, 2, 1.5}});
            break;
        case SceneKind::room:
            tail = reverb(0, {scaled(15, 50, s), scaled(0.002, 0.008, f), scaled(0.02, 0.06, f), scaled(0.25, 1.0, f), 0.4});
            break;
        case SceneKind::bathroom:
            tail = reverb(0, {scaled(25, 60, s), scaled(0.001, 0.004, f), scaled(0.01, 0.03, f), scaled(0.6, 1.6, f), 0.85});
            break;
        case SceneKind::hall:
            tail = reverb(0, {scaled(20, 60, s), scaled(0.012, 0.032, f), scaled(0.05, 0.12, f), scaled(1.5, 3.5, f), 0.6});
            break;
        case SceneKind::outdoor:
            equalizer(0, {{E::highShelf, 5000, scaled(-1, -9, s), 0.5}, {E::lowShelf, 150, -2, 0.5}});
            set(1, L::wetDryMix, scaled(6, 20, s));
            set(1, L::delayTime, scaled(0.05, 0.18, f));
            set(1, L::feedback, 5);
            set(1, L::lowPassCutoff, 3000);
            // A fixed value is enough because feedback is only 5 percent: at a delay of 0.18 s the
            // third echo comes at 0.54 s with at most 0.0025 of the first one's level.
            tail = 0.6;
            break;
        case SceneKind::forest:
            equalizer(0, {{E::highShelf, 6000, scaled(-2, -8, s), 0.5}});
            tail = reverb(1, {scaled(8, 30, s), scaled(0.01, 0.03, f), scaled(0.06, 0.16, f), scaled(0.6, 1.6, f), 0.2});
            break;
        case SceneKind::valley: {
            // Kept in locals because the tail needs them as well. Feedback must stay strictly
            // between 0 and 100 for the logarithm to be negative. A delay of 0.25 s at 30 percent
            // gives about 1.43 + 1.2 = 2.63 s; 0.75 s at 55 percent would give 9.9 s and is cut to
            // 6.
            const double delay = scaled(0.25, 0.75, f), feedback = scaled(30, 55, f);
            set(0, L::wetDryMix, scaled(25, 55, s));
            set(0, L::delayTime, delay);
            set(0, L::feedback, feedback);
            set(0, L::lowPassCutoff, scaled(5000, 2000, s));
            set(1, R::dryWetMix, 12);
            set(1, R::gain, 0);
            set(1, R::minDelayTime, 0.01);
            set(1, R::maxDelayTime, 0.05);
            set(1, R::decayTimeAt0Hz, 1.2);
            set(1, R::decayTimeAtNyquist, 0.42);
            set(1, R::randomizeReflections, 1);
            // The time in which the echoes fall by 60 dB, plus the reverb's.
            tail = std::min(delay * std::log(0.001) / std::log(feedback / 100) + 1.2, 6.0);
            break;
        }
    }
    // Commits come after all the `set` calls, so each effect has its complete new values by then.
    for (auto& unit : units_) unit->effect->commit();
    return tail;
}

// With one unit the result is in `second_`. With two, the first renders into `second_` and the
// second back into `first_`, which overwrites the caller's input, so the block must be written
// afresh before each call.
SceneBuffers* SceneChain::process(int frames) noexcept {
    if (frames < 1 || frames > maxFrames_) return nullptr;
    if (units_.empty()) return &first_;
    SceneBuffers* source = &first_;
    SceneBuffers* destination = &second_;
    const int channels = first_.channels();
    for (std::size_t i = 0; i < units_.size(); ++i) {
        SceneUnit& unit = *units_[i];
        unit.effect->render(source->data(), destination->data(), channels, frames);
        unit.sampleTime += frames;
        // No swap after the last unit, so that `destination` still names the buffers just written.
        if (i + 1 < units_.size()) std::swap(source, destination);
    }
    return destination;
}

// Clears what the effects remember of earlier sound; `sampleTime` and the block buffers stay as
// they are.
void SceneChain::reset() noexcept {
    for (auto& unit : units_) unit->effect->reset();
}

// These words start the keys of the compensation cache, so two kinds with the same word would
// share gains.
std::string_view rawValue(SceneKind kind) {
    switch (kind) {
        case SceneKind::telephone: return "telephone";
        case SceneKind::megaphone: return "megaphone";
        case SceneKind::radio: return "radio";
        case SceneKind::room: return "room";
        case SceneKind::bathroom: return "bathroom";
        case SceneKind::hall: return "hall";
        case SceneKind::outdoor: return "outdoor";
        case SceneKind::forest: return "forest";
        case SceneKind::valley: return "valley";
    }
    return "room";
}

}  // namespace platform::audio
