// The presets that strike at once and decay: impact, boom, hit, pop, click, tick, glitch and
// shutter. None jitters its duration, so each keeps the requested length before the trim.
#include "Tavlen/tools/soundeffects/SFXFilters.h"
#include "Tavlen/tools/soundeffects/SFXRecipes.h"
#include "Tavlen/tools/soundeffects/SFXReverb.h"

namespace tavlen {

namespace sfx {

// Builds two layers, a gliding sub tone and a body of knock and noise, in separate buffers so that
// the reverb can be fed from the body alone. The jitter is drawn before the loop and one noise
// value per sample inside it; another order of draws would change the sound made from the same
// random state.
SFXRecipeResult renderImpact(const SFXRecipeInput& input, SFXRandom& random) {
    const double p = input.pitch;
    const double b = input.brightness;
    const long n = samples(input.duration);
    const double fHigh = 95 * p * random.jitter(0.1);
    SFXBiquad noiseLow(Biquad::lowPass, (b + 0.5) * 900, 0.7);
    SFXBiquad snapHigh(Biquad::highPass, 3000, 0.7);
    PinkNoiseFilter pink;
    SFXOscillator sub, knock;
    SFXBuffer subLayer(n);
    SFXBuffer body(n);
    const double subFloor = 36 * p;
    for (long i = 0; i < n; ++i) {
        const double v = random.bipolar();
        const double t = static_cast<double>(i) / kRate;
        const double attack = ramp(t / 0.005);
        // Glides from fHigh down towards the floor. At pitch 1 and without jitter it starts at 95
        // Hz and is near 58 Hz after 0.12 s.
        const double subFrequency = subFloor + (fHigh - subFloor) * std::exp(-t / 0.12);
        // The decay sits inside the tanh, so the loud start is driven into saturation and the tail
        // grows cleaner as it fades. Dividing by tanh(2) brings a full-scale input back to 1.
        centre(subLayer, i, std::tanh(2 * sub.next(subFrequency) * std::exp(-t / 0.55)) / std::tanh(2.0) * attack);
        // Both noise parts use the same v: pink and low-passed for the thud, high-passed for a
        // snap that has fallen to about a third after 6 ms.
        const double bodyValue = attack * (0.7 * knock.next(170 * p) * std::exp(-t / 0.08) +
                                           0.8 * 3 * noiseLow.process(pink.process(v)) * std::exp(-t / 0.09) +
                                           0.5 * snapHigh.process(v) * std::exp(-t / 0.006));
        centre(body, i, bodyValue);
    }
    // Only the body rings in the room; the sub stays dry, but the reverb is scaled to the whole.
    SFXBuffer dry = subLayer;
    dry.mix(body, 1, 0);
    const double dryPeak = dry.peak();
    SFXReverb::send(dry, body, input.size, 0.5 - 0.3 * b, 2 * input.size + 0.3, 0.55, dryPeak);
    return {std::move(dry), 0.005, SoundEffectRender::HitKind::peak};
}

SFXRecipeResult renderBoom(const SFXRecipeInput& input, SFXRandom& random) {
    const double p = input.pitch;
    const long n = samples(input.duration);
    const double fStart = 70 * p * random.jitter(0.1);
    SFXBiquad rumble(Biquad::lowPass, 400, 0.7);
    PinkNoiseFilter pink;
    SFXOscillator tone;
    SFXBuffer out(n);
    const double glideFloor = 26 * p;
    for (long i = 0; i < n; ++i) {
        const double v = random.bipolar();
        const double t = static_cast<double>(i) / kRate;
        // Falls with a time constant of 0.25 s: at pitch 1 without jitter from 70 Hz to about 42
        // Hz after a quarter of a second.
        const double frequency = glideFloor + (fStart - glideFloor) * std::exp(-4 * t);
        // The two decays add up to 1 at the start. The short one gives the blow and the long one
        // the tail: after 0.12 s about 0.64 is left, most of it from the long part.
        const double body = std::tanh(3 * tone.next(frequency) * (0.55 * std::exp(-t / 0.8) + 0.45 * std::exp(-t / 0.12))) /
                            std::tanh(3.0);
        const double noise = rumble.process(pink.process(v)) * 3 * std::exp(-t / 0.03) * 0.5;
        centre(out, i, ramp(t / 0.004) * (body + noise));
    }
    // The same buffer is both target and source, so here the whole sound feeds the reverb, sub
    // included.
    SFXReverb::send(out, out, input.size, 0.7, input.size + 0.3, 0.3);
    return {std::move(out), 0.004, SoundEffectRender::HitKind::peak};
}

SFXRecipeResult renderHit(const SFXRecipeInput& input, SFXRandom& random) {
    const double p = input.pitch;
    const double b = input.brightness;
    const long n = samples(input.duration);
    // Brightness moves the centre of the crack from 1800 Hz at 0 to 4200 Hz at 1.
    SFXBiquad crack(Biquad::bandPass, (0.8 * b + 0.6) * 3000, 1.2);
    const double fStart = 160 * p * random.jitter(0.1);
    SFXOscillator tone;
    SFXBuffer out(n);
    const double glideFloor = 48 * p;
    for (long i = 0; i < n; ++i) {
        const double v = random.bipolar();
        const double t = static_cast<double>(i) / kRate;
        // The drop is over quickly: at pitch 1 without jitter 160 Hz has become about 89 Hz after
        // 35 ms, which is heard as a punch more than as a glide.
        const double frequency = glideFloor + (fStart - glideFloor) * std::exp(-t / 0.035);
        const double body = std::tanh(1.5 * tone.next(frequency) * std::exp(-t / 0.15)) / std::tanh(1.5);
        centre(out, i, ramp(t / 0.001) * (body + 0.8 * crack.process(v) * std::exp(-t / 0.012)));
    }
    SFXReverb::send(out, out, input.size, 0.6, 0.8 * input.size + 0.2, 0.35);
    return {std::move(out), 0.001, SoundEffectRender::HitKind::peak};
}

SFXRecipeResult renderPop(const SFXRecipeInput& input, SFXRandom& random) {
    const double p = input.pitch;
    const long n = samples(input.duration);
    const double fStart = 1250 * p * random.jitter(0.12);
    SFXBiquad snap(Biquad::highPass, 4000, 0.7);
    SFXOscillator tone;
    SFXBuffer out(n);
    const double glideFloor = 320 * p;
    for (long i = 0; i < n; ++i) {
        const double v = random.bipolar();
        const double t = static_cast<double>(i) / kRate;
        // Falls from 1250 Hz to about 662 Hz in 12 ms at pitch 1 without jitter.
        const double frequency = glideFloor + (fStart - glideFloor) * std::exp(-t / 0.012);
        // The ramp shapes only the tone; the noise begins at its full level on the first sample
        // and gives the pop its sharp edge.
        const double value = tone.next(frequency) * ramp(t / 0.0005) * std::exp(-t / 0.028) +
                             0.4 * snap.process(v) * std::exp(-t / 0.002);
        centre(out, i, value);
    }
    return {std::move(out), 0.002, SoundEffectRender::HitKind::peak};
}

SFXRecipeResult renderClick(const SFXRecipeInput& input, SFXRandom& random) {
    const double p = input.pitch;
    const long n = samples(input.duration);
    const double f = 3800 * p * random.jitter(0.1);
    SFXBiquad snap(Biquad::highPass, 5000, 0.7);
    SFXOscillator tone;
    SFXBuffer out(n);
    for (long i = 0; i < n; ++i) {
        const double v = random.bipolar();
        const double t = static_cast<double>(i) / kRate;
        // The noise makes the strike and the tone the short ring after it: at 6 ms the noise
        // envelope is down to about 0.02, the tone's still at 0.26.
        const double value =
            snap.process(v) * ramp(t / 0.0002) * std::exp(-t / 0.0015) + 0.7 * tone.next(f) * std::exp(-t / 0.006);
        centre(out, i, value);
    }
    return {std::move(out), 0.001, SoundEffectRender::HitKind::peak};
}

SFXRecipeResult renderTick(const SFXRecipeInput& input, SFXRandom& random) {
    const double p = input.pitch;
    const long n = samples(input.duration);
    // The two partials are detuned by separate draws, so their interval varies a little from tick
    // to tick. f2, the lower one, is drawn first.
    const double f2 = 1900 * p * random.jitter(0.05);
    const double f1 = 2950 * p * random.jitter(0.05);
    SFXBiquad snap(Biquad::highPass, 4000, 0.7);
    SFXOscillator low, high;
    SFXBuffer out(n);
    for (long i = 0; i < n; ++i) {
        const double v = random.bipolar();
        const double t = static_cast<double>(i) / kRate;
        // The lower partial rings longer than the upper, and the shared ramp covers the noise as
        // well.
        const double value = ramp(t / 0.0003) * (low.next(f2) * std::exp(-t / 0.022) +
                                                 0.7 * high.next(f1) * std::exp(-t / 0.014) +
                                                 0.3 * snap.process(v) * std::exp(-t / 0.0008));
        centre(out, i, value);
    }
    return {std::move(out), 0.001, SoundEffectRender::HitKind::peak};
}

// Fills the length with short segments laid end to end, each with its own random source, rate,
// level and place in the stereo field. Segments of mode 3 write nothing and so leave the buffer's
// silence as a gap.
SFXRecipeResult renderGlitch(const SFXRecipeInput& input, SFXRandom& random) {
    const double p = input.pitch;
    const double colour = 0.6 * input.brightness + 0.4;
    const long n = samples(input.duration);
    SFXBuffer out(n);
    bool first = true;
    for (long start = 0; start < n;) {
        // With unit() between 0 and 1 this is 15 to 60 ms, or 720 to 2880 samples, so the loop
        // moves on with each pass.
        const long length = static_cast<long>((0.045 * random.unit() + 0.015) * kRate);
        auto mode = random.next() % 4;
        // An exponential spread from 1 to 10, so low and high rates come up equally per octave:
        // 200 to 2000 Hz at pitch 1.
        const double fm = std::pow(10.0, random.unit());
        double level = 0.5 * random.unit() + 0.4;
        const double pan = 1.8 * random.unit() - 0.9;
        // Comes after the draws above, so overriding the first segment doesn't shift the random
        // sequence.
        if (first) {
            // The effect always opens on a sound.
            level = 1;
            if (mode == 3) {
                mode = 0;
            }
            first = false;
        }
        const long end = std::min(start + length, n);
        if (mode != 3) {
            SFXOscillator square;
            const SFXBuffer::PanGains gains = SFXBuffer::panGains(pan);
            const double step = 200 * fm * p;
            double held = 0;
            for (long i = start; i < end; ++i) {
                const long since = i - start;
                // Holds each value for three samples, which lowers the effective rate to 16 kHz
                // for a rough digital sound.
                if (since % 3 == 0) {
                    held = mode == 2 ? random.bipolar() : (square.phase() < 0.5 ? 1.0 : -1.0);
                    // Cuts the value to sixteenths: 0.7 becomes 11/16 = 0.6875. The square's 1 and
                    // -1 pass unchanged, so only the noise of mode 2 is coarsened.
                    held = std::trunc(16 * held) / 16;
                }
                // Advances on held samples too; otherwise the square would sound at a third of its
                // pitch.
                square.advance(step);
                // Ramps of 24 samples, half a millisecond, at both ends keep the joins between
                // segments from clicking.
                const double edges = ramp(static_cast<double>(since) / 24) * ramp(static_cast<double>(end - i) / 24);
                out.panAdd(i, colour * edges * level * held, gains);
            }
        }
        start = end;
    }
    return {std::move(out), 0.0, SoundEffectRender::HitKind::onset};
}

// Writes two clicks, the second about 85 ms after the first and at 0.8 of its gain, then adds a
// quiet whir that fills the time between them.
SFXRecipeResult renderShutter(const SFXRecipeInput& input, SFXRandom& random) {
    const double p = input.pitch;
    const long n = samples(input.duration);
    const double secondClick = 0.085 * random.jitter(0.1);
    SFXBuffer out(n);
    struct Click {
        double at;
        double gain;
    };
    for (const Click click : {Click{0.0, 1.0}, Click{secondClick, 0.8}}) {
        const long first = samples(click.at);
        // In a buffer too short for it, the second click is left out along with its noise draws.
        if (first >= n) {
            continue;
        }
        // Each click gets 50 ms at most; by then even its slowest part, with a decay of 8 ms, is
        // down to about 0.002.
        const long end = std::min(first + 2400, n);
        // Made anew for each click, so the second one starts from the same phase and filter state
        // as the first.
        SFXOscillator blade, spring;
        // The cap holds the centre below half the sample rate; it takes effect at pitches above
        // about 6.2.
        SFXBiquad rattle(Biquad::bandPass, std::min(3500 * p, 21600.0), 1.5);
        for (long i = first; i < end; ++i) {
            const double v = random.bipolar();
            const double tau = static_cast<double>(i - first) / kRate;
            const double value = click.gain * ramp(tau / 0.0003) *
                                 (0.4 * blade.next(2600 * p) * std::exp(-tau / 0.005) +
                                  rattle.process(v) * std::exp(-tau / 0.006) +
                                  0.5 * spring.next(1250 * p) * std::exp(-tau / 0.008));
            centre(out, i, value);
        }
    }
    // The whir of the mechanism between the clicks, noise chopped at 120 Hz.
    const long whirEnd = std::min(samples(secondClick), n);
    // The whir starts 10 ms in, once the first click has mostly died away, and is dropped if the
    // buffer ends before that.
    if (whirEnd > 480) {
        PinkNoiseFilter pink;
        SFXBiquad whir(Biquad::lowPass, 1200, 0.7);
        for (long i = 480; i < whirEnd; ++i) {
            // Swings between 0 and 1 once every 400 samples.
            const double chop = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 120 * static_cast<double>(i) / kRate);
            centre(out, i, 0.12 * 3 * whir.process(pink.process(random.bipolar())) * chop);
        }
    }
    return {std::move(out), 0.001, SoundEffectRender::HitKind::peak};
}

}  // namespace sfx
}  // namespace tavlen
