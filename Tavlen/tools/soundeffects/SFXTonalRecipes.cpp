// The tonal presets: ding (two-operator FM), sparkle (a shuffled run of bell notes) and beep
// (a fixed pattern picked by the variation, with no random draws).
#include "Tavlen/tools/soundeffects/SFXRecipes.h"
#include "Tavlen/tools/soundeffects/SFXReverb.h"

#include <array>
#include <utility>
#include <vector>

namespace tavlen {

namespace sfx {

// Gives each channel its own carrier and modulator. The single draw shifts the pitch by up to 3%,
// and the duration is not jittered.
SFXRecipeResult renderDing(const SFXRecipeInput& input, SFXRandom& random) {
    const double p = input.pitch;
    const double b = input.brightness;
    const double duration = input.duration;
    const long n = samples(duration);
    const double carrierLeft = 1320 * p * random.jitter(0.03);
    // The right channel sits 0.3 Hz higher, so the two beat slowly.
    const double carrierRight = carrierLeft + 0.3;

    SFXBuffer out(n);
    SFXOscillator carrierL, modulatorL, carrierR, modulatorR;
    const double depth = 0.8 * b + 0.6;
    for (long i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The modulation depth falls with time, so the strike is rich and the ring mellow. At
        // brightness 0.5 the index goes from 6.8 at the start to about 1.6 after half a second.
        const double index = depth * (6 * std::exp(-4 * t) + 0.8);
        // `next` returns the modulator's value and steps it, whereas the carrier's phase is only
        // read here. The carriers must therefore be advanced separately, once per sample.
        const double left = std::sin(2 * std::numbers::pi * carrierL.phase() + index * modulatorL.next(1.4 * carrierLeft));
        const double right = std::sin(2 * std::numbers::pi * carrierR.phase() + index * modulatorR.next(1.4 * carrierRight));
        carrierL.advance(carrierLeft);
        carrierR.advance(carrierRight);
        // Combines a 2 ms attack, an extra 35% at the strike that fades with a 30 ms constant, the
        // main decay, and a ramp to zero over the last 0.1 s.
        const double envelope = ramp((duration - t) / 0.1) * (1 + 0.35 * std::exp(-t / 0.03)) * std::exp(-t / 0.35) *
                                ramp(t / 0.002);
        out.add(i, 0.7 * envelope * left, 0.7 * envelope * right);
    }
    SFXReverb::send(out, out, input.size, 0.3, 1.5 * input.size + 0.3, 0.4);
    cutAndFade(out, duration + 0.4, 0.35);
    return {std::move(out), 0.002, SoundEffectRender::HitKind::peak};
}

// Shuffles eight pitches, then plays them as overlapping decaying notes. The shuffle's draws come
// first, followed by those for each note's onset, pan and amplitude.
SFXRecipeResult renderSparkle(const SFXRecipeInput& input, SFXRandom& random) {
    const double p = input.pitch;
    const long n = samples(input.duration);
    std::array<double, 8> notes = {2093, 2349.3, 2637, 3136, 3520, 4186, 4698.6, 5274};
    for (double& note : notes) {
        note *= p;
    }
    // A Fisher-Yates shuffle from the back. It uses seven draws even when an entry stays in place,
    // so the later draws do not depend on the order it produced.
    for (std::size_t position = notes.size() - 1; position >= 1; --position) {
        const auto j = static_cast<std::size_t>(random.next() % (position + 1));
        if (j != position) {
            std::swap(notes[j], notes[position]);
        }
    }

    SFXBuffer out(n);
    // Every note rings with the same envelope from its own onset: it is worked out once.
    std::vector<double> decay(static_cast<std::size_t>(n));
    std::vector<double> attack(static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i) {
        const double tau = static_cast<double>(i) / kRate;
        decay[static_cast<std::size_t>(i)] = std::exp(-tau / 0.35);
        attack[static_cast<std::size_t>(i)] = ramp(tau / 0.001);
    }
    for (std::size_t k = 0; k < notes.size(); ++k) {
        // The first note starts at exactly 0 without a draw, which keeps the onset mark of 0 true.
        // Later notes are 0.05625 s apart plus at most 0.02 s, so they never change places: note 4
        // starts between 0.225 and 0.245 s.
        const double onset = k == 0 ? 0.0 : static_cast<double>(k) * 0.45 / 8 + 0.02 * random.unit();
        const double pan = 1.6 * random.unit() - 0.8;
        const double amplitude = k == 0 ? 0.9 : 0.4 * random.jitter(0.3);
        const double f = notes[k];
        SFXOscillator fundamental, partial;
        const SFXBuffer::PanGains gains = SFXBuffer::panGains(pan);
        const long first = samples(onset);
        // A note whose onset lies at or past the end is skipped, and `since` stays below n, within
        // both envelope tables.
        for (long i = first; i < n; ++i) {
            const auto since = static_cast<std::size_t>(i - first);
            const double value = amplitude * decay[since] * attack[since] *
                                 (fundamental.next(f) + 0.35 * partial.next(2.76 * f));
            out.panAdd(i, value, gains);
        }
    }
    SFXReverb::send(out, out, input.size, 0.15, 1.5 * input.size + 0.3, 0.5);
    return {std::move(out), 0.0, SoundEffectRender::HitKind::onset};
}

SFXRecipeResult renderBeep(const SFXRecipeInput& input) {
    struct Note {
        double frequency;
        double start;
        double length;
    };
    struct Pattern {
        std::array<Note, 2> notes;
        // How many entries of `notes` are played; the one-note pattern's zero-filled second entry
        // is not read.
        std::size_t count;
    };
    static constexpr std::array<Pattern, 3> kPatterns = {{
        {{{{880, 0, 0.07}, {1320, 0.09, 0.09}}}, 2},
        {{{{1320, 0, 0.07}, {880, 0.09, 0.09}}}, 2},
        {{{{1100, 0, 0.12}, {0, 0, 0}}}, 1},
    }};
    const double p = input.pitch;
    // Scales the third and fifth harmonics but not the fundamental; a brightness of 0.5 gives 1.
    const double k = 1.2 * input.brightness + 0.4;
    const long n = samples(input.duration);
    // The remainder of a negative number is negative in C++, so 3 is added before the second
    // remainder: variation -1 gives 2, and 4 gives 1.
    const Pattern& pattern = kPatterns[static_cast<std::size_t>((input.variation % 3 + 3) % 3)];

    SFXBuffer out(n);
    for (std::size_t note = 0; note < pattern.count; ++note) {
        const Note& beep = pattern.notes[note];
        const long first = samples(beep.start);
        // Limits the note to the buffer; one that would start past the end gets no samples.
        const long end = std::min(samples(beep.start + beep.length), n);
        SFXOscillator tone;
        for (long i = first; i < end; ++i) {
            const double tau = static_cast<double>(i - first) / kRate;
            const double th = 2 * std::numbers::pi * tone.phase();
            tone.advance(beep.frequency * p);
            // The ramps start the note from zero over 3 ms and bring it back over its last 8 ms,
            // which avoids clicks.
            const double value = 0.8 * ramp(tau / 0.003) * ramp((beep.length - tau) / 0.008) *
                                 (std::sin(th) + 0.15 * k * std::sin(3 * th) + 0.06 * k * std::sin(5 * th));
            centre(out, i, value);
        }
    }
    return {std::move(out), 0.003, SoundEffectRender::HitKind::peak};
}

}  // namespace sfx
}  // namespace tavlen
