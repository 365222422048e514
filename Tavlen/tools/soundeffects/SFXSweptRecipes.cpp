// The noise sweeps: whoosh and swoosh, suction, riser and downlifter. Each jitters its duration
// with the first draw, so the same take keeps its timing when only the tone changes.
#include "Tavlen/tools/soundeffects/SFXFilters.h"
#include "Tavlen/tools/soundeffects/SFXRecipes.h"
#include "Tavlen/tools/soundeffects/SFXReverb.h"

namespace tavlen {

namespace sfx {

namespace {

// A voice of the riser and downlifter: the fundamental with a little second and third harmonic.
double sweptVoice(SFXOscillator& oscillator, double frequency) {
    // All three partials come from one phase, so they stay locked together during a glide. Their
    // whole-number multiples also make the oscillator's wrap at one cycle seamless.
    const double th = 2 * std::numbers::pi * oscillator.phase();
    const double value = std::sin(th) + 0.3 * std::sin(2 * th) + 0.12 * std::sin(3 * th);
    oscillator.advance(frequency);
    return value;
}

}  // namespace

// Sweeps a band-pass over noise up to a peak and down again while the level swells and decays and
// the sound crosses the stereo field. Draws run in a fixed order: duration, low frequency, peak
// frequency, q, direction, then one per sample. Inserting or moving a draw changes all the later
// ones for the same seed.
SFXRecipeResult renderWhoosh(const SFXRecipeInput& input, SFXRandom& random, bool swoosh) {
    const double p = input.pitch;
    const double b = input.brightness;
    const double duration = input.duration * random.jitter(0.06);
    const double c = swoosh ? 0.55 : 0.6;
    const double topBase = swoosh ? 5000 : 2600;
    const long n = samples(duration);
    const double fLow = 220 * p * random.jitter(0.12);
    const double fPeak = (0.9 * b + 0.55) * p * topBase * random.jitter(0.1);
    const double q = random.jitter(0.25);
    const double direction = random.unit() < 0.5 ? 0.8 : -0.8;

    SFXBuffer out(n);
    PinkNoiseFilter pink;
    SFXBiquad body;
    SFXBiquad air;
    SFXOscillator tone;
    const double peakTime = c * duration;
    // The fall lasts 3.5 time constants, so the level is down to about 0.03 at the end. For a 1 s
    // whoosh the peak is at 0.6 s and the constant is about 0.114 s.
    const double decay = (duration - peakTime) / 3.5;
    for (long i = 0; i < n; ++i) {
        const double v = random.bipolar();
        const double t = static_cast<double>(i) / kRate;
        const double x = t / duration;
        double amplitude, k, base, ratio;
        // The two branches must meet at x = c: both give amplitude 1 and a frequency of `fPeak`
        // there, so neither the level nor the sweep jumps at the peak.
        if (x < c) {
            const double r = x / c;
            amplitude = std::pow(r, 2.4);
            k = smoothstep(clamp01(r));
            base = fLow;
            ratio = fPeak / fLow;
        } else {
            amplitude = std::exp(-(t - peakTime) / decay);
            k = clamp01((x - c) / (1 - c));
            base = fPeak;
            ratio = 0.3;
        }
        const double f = base * std::pow(ratio, k);
        // The tanh term leans the band up to 12% above the sweep before the peak and as far below
        // it afterwards. The body filters pink noise and the air filters the raw white value, both
        // from the same draw.
        const double bodyValue = body.sweep(Biquad::bandPass, f * (1 + 0.12 * std::tanh(6 * (c - x))), q, pink.process(v));
        const double airValue = air.sweep(Biquad::highPass, std::clamp(f * 2.5, 10.0, 12000.0), 0.7, v);
        double value = 3 * bodyValue + 0.12 * b * airValue;
        if (swoosh) {
            // The swoosh's tone glides down over the whole duration, not just after the peak: at
            // pitch 1 it goes from 1100 Hz through about 647 Hz halfway towards 380 Hz.
            value += 0.1 * tone.next(1100 * p * std::pow(380.0 / 1100.0, clamp01(x)));
        }
        // The pan crosses the centre exactly at the peak. With c = 0.6 it starts near 0.79 on one
        // side and ends near 0.74 on the other; the sign of `direction` picks which.
        out.panAdd(i, amplitude * value, direction * std::tanh(4 * (x - c)));
    }
    // Higher brightness lowers the damping, from 0.6 down to 0.2, so a bright whoosh also keeps a
    // brighter tail.
    SFXReverb::send(out, out, input.size, 0.6 - 0.4 * b, 1.2 * input.size + 0.2, 0.4);
    return {std::move(out), peakTime, SoundEffectRender::HitKind::peak};
}

// Joins a reversed reverb swell to a rising noise sweep, both ending at the hit mark. The burst
// draws a fixed number of noise samples whatever the duration, so the sweep's noise starts at the
// same point of the random sequence.
SFXRecipeResult renderSuction(const SFXRecipeInput& input, SFXRandom& random) {
    const double p = input.pitch;
    const double b = input.brightness;
    const double duration = input.duration * random.jitter(0.08);
    const long n = samples(duration);
    const double fBurst = 1400 * p * (0.8 * b + 0.6) * random.jitter(0.15);

    // A short filtered burst whose reverb, played backwards, swells into the end.
    constexpr long kBurstSamples = 14400;
    SFXBuffer burst(kBurstSamples);
    {
        PinkNoiseFilter pink;
        SFXBiquad band(Biquad::bandPass, fBurst, 0.8);
        for (long i = 0; i < kBurstSamples; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double value = band.process(pink.process(random.bipolar())) * 3 * ramp(t / 0.002) * std::exp(-t / 0.08);
            centre(burst, i, value);
        }
    }
    // Measured before the reverb is added, so the sweep's level below follows the dry burst and
    // not the size setting.
    const double burstPeak = burst.peak();
    SFXReverb::send(burst, burst, input.size, 0.3, duration, 0.75);
    // The cut has to come before the reversal: it drops the far end of the tail and keeps the
    // burst's attack, which the reversal then places at the very end.
    burst.resize(n);

    SFXBuffer sweep(n);
    {
        PinkNoiseFilter pink;
        SFXBiquad band;
        for (long i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double x = t / duration;
            const double f = 300 * p * std::pow(3200.0 / 300.0, clamp01(x));
            const double value = band.sweep(Biquad::bandPass, f, 1.2, pink.process(random.bipolar())) * 3 *
                                 std::pow(x, 2.5) * ramp((duration - t) / 0.003);
            centre(sweep, i, value);
        }
    }
    // Only the burst is reversed; the sweep already rises in forward time and is mixed in
    // afterwards.
    burst.reverse();
    // Sets the sweep's peak to 0.4 of the dry burst's peak. The 1e-9 floor avoids a division by
    // zero when the sweep is silent.
    burst.mix(sweep, 0.4 * burstPeak / std::max(sweep.peak(), 1e-9), 0);
    burst.fadeIn(0.15 * duration);
    return {std::move(burst), duration, SoundEffectRender::HitKind::peak};
}

// Stacks stereo noise, a centred noise band and two detuned voices, all gliding upwards under a
// level that climbs to the end. After five set-up draws the loop takes three per sample, in the
// order left, right, centre.
SFXRecipeResult renderRiser(const SFXRecipeInput& input, SFXRandom& random) {
    const double p = input.pitch;
    const double b = input.brightness;
    const double duration = input.duration * random.jitter(0.05);
    const long n = samples(duration);
    const double bright = 0.8 * b + 0.6;
    const double fA = bright * 14000 * random.jitter(0.1);
    const double fB = 800 * random.jitter(0.1);
    const double q3 = 3 * random.jitter(0.2);
    const double f0 = 165 * p * random.jitter(0.04);

    SFXBuffer out(n);
    PinkNoiseFilter pinkLeft, pinkRight, pinkCentre;
    SFXBiquad lowLeft, highLeft, lowRight, highRight, band;
    SFXOscillator lfo, voiceLeft, voiceRight;
    const double toneWeight = 1.2 - 0.6 * b;
    for (long i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double x = clamp01(t / duration);
        const double whiteLeft = random.bipolar();
        const double whiteRight = random.bipolar();
        const double whiteCentre = random.bipolar();
        // The glides are exponential, covering equal ratios in equal times. With fA at 14000 the
        // low-pass stands near 3347 Hz halfway, not at the arithmetic middle of 7400.
        const double lowFrequency = 800 * std::pow(fA / 800, x);
        const double highFrequency = 100 * std::pow(fB / 100, x);
        // One design per sample serves both channels, while each channel keeps its own filter
        // objects because their histories differ.
        const auto low = SFXBiquad::design(Biquad::lowPass, SFXBiquad::sweptFrequency(lowFrequency), 0.8);
        const auto high = SFXBiquad::design(Biquad::highPass, SFXBiquad::sweptFrequency(highFrequency), 0.7);
        lowLeft.setCoefficients(low);
        lowRight.setCoefficients(low);
        highLeft.setCoefficients(high);
        highRight.setCoefficients(high);
        const double noiseLeft = highLeft.process(lowLeft.process(pinkLeft.process(whiteLeft)));
        const double noiseRight = highRight.process(lowRight.process(pinkRight.process(whiteRight)));
        const double middle = 1.5 * band.sweep(Biquad::bandPass, 500 * std::pow(bright * 5000 / 500, x), q3,
                                               pinkCentre.process(whiteCentre));
        // Climbs one octave over the duration with a 0.4% vibrato. It is computed once per sample
        // for both voices, since a second `lfo.next` call would double the vibrato rate.
        const double f = f0 * std::pow(2.0, x) * (1 + 0.004 * lfo.next(5.5));
        const double toneLevel = toneWeight * (0.35 - 0.15 * t / duration);
        // The level climbs 36 dB in a straight decibel line: about 0.016 at the start, 0.126
        // halfway and 1 at the end. The ramps silence the first and last samples to avoid clicks.
        const double envelope = ramp(t / 0.06) * ramp((duration - t) / 0.015) * std::pow(10.0, (36 * x - 36) / 20);
        const double left = envelope * (sweptVoice(voiceLeft, 1.003 * f) * toneLevel + 3 * noiseLeft + middle);
        const double right = envelope * (sweptVoice(voiceRight, 0.997 * f) * toneLevel + 3 * noiseRight + middle);
        out.add(i, left, right);
    }
    SFXReverb::send(out, out, input.size, 0.5, 1.2 * input.size + 0.3, 0.4);
    // A 2 s riser at size 1 asks for a 1.5 s tail, but is cut at 2.35 s, with the last 0.3 s
    // faded.
    cutAndFade(out, duration + 0.35, 0.3);
    return {std::move(out), duration, SoundEffectRender::HitKind::peak};
}

// Mirrors the riser with a quick swell, then falling pitch, filter and level. The hit mark is
// therefore the end of the attack, 12% into the duration, and not the end of the sound.
SFXRecipeResult renderDownlifter(const SFXRecipeInput& input, SFXRandom& random) {
    const double p = input.pitch;
    const double b = input.brightness;
    const double duration = input.duration * random.jitter(0.05);
    const long n = samples(duration);
    const double attack = 0.12 * duration;
    const double release = 0.15 * duration;
    const double f0 = 110 * p * random.jitter(0.05);
    const double fStart = (0.8 * b + 0.6) * 3000;

    SFXBuffer out(n);
    PinkNoiseFilter pinkLeft, pinkRight;
    SFXBiquad lowLeft, lowRight;
    SFXOscillator lfo, voiceLeft, voiceRight;
    for (long i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double x = t / duration;
        const double whiteLeft = random.bipolar();
        const double whiteRight = random.bipolar();
        const double lowFrequency = fStart * std::pow(300 / fStart, clamp01(x));
        const auto low = SFXBiquad::design(Biquad::lowPass, SFXBiquad::sweptFrequency(lowFrequency), 0.8);
        lowLeft.setCoefficients(low);
        lowRight.setCoefficients(low);
        const double noiseLeft = lowLeft.process(pinkLeft.process(whiteLeft));
        const double noiseRight = lowRight.process(pinkRight.process(whiteRight));
        // The octave drop is over after 40% of the duration: a 110 Hz voice reaches 55 Hz there
        // and holds it, apart from the 0.5% vibrato, while the filter keeps closing.
        const double f = f0 * std::pow(0.5, clamp01(x / 0.4)) * (1 + 0.005 * lfo.next(4.5));
        // Both branches equal 1 at the end of the attack, so the join is smooth. The decay alone
        // would leave about 0.03 at the end; the release ramp takes it to zero.
        double envelope = t < attack ? smoothstep(clamp01(t / attack)) : std::exp(-(t - attack) / (0.25 * duration));
        envelope *= ramp((duration - t) / release);
        const double left = envelope * (0.7 * sweptVoice(voiceLeft, 1.004 * f) + 0.35 * 3 * noiseLeft);
        const double right = envelope * (0.7 * sweptVoice(voiceRight, 0.996 * f) + 0.35 * 3 * noiseRight);
        out.add(i, left, right);
    }
    SFXReverb::send(out, out, input.size, 0.5, 1.5 * input.size + 0.3, 0.4);
    cutAndFade(out, duration + 0.4, 0.35);
    return {std::move(out), attack, SoundEffectRender::HitKind::peak};
}

}  // namespace sfx
}  // namespace tavlen
