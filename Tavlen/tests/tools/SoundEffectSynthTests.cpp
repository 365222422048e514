// The sixteen recipes through the whole synthesizer: hit marks, the beep patterns, lengths at
// the edges of the parameters, which parameters a preset ignores, and that a rendering depends
// on its effective parameters alone, also when renderings run side by side.
#include "Tavlen/tests/tools/SoundEffectTestSupport.h"
#include "Tavlen/tools/soundeffects/SFXRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace tavlen {
namespace {

using sfxtest::parametersOf;
using sfxtest::renderOf;
using Kind = SoundEffectRender::HitKind;

// Starts from the preset's parameters for every call, so changes never carry over between
// renderings. Invalid parameters fail the test here, where the cause is visible, and the empty
// rendering is still returned.
SoundEffectRender renderWith(SoundEffectPreset preset, const std::function<void(SoundEffectParameters&)>& change) {
    SoundEffectParameters parameters = parametersOf(preset);
    change(parameters);
    EXPECT_EQ(parameters.validationMessage(), std::nullopt);
    return SoundEffectSynth::render(parameters);
}

// The duration after the first draw of the take, for the presets that jitter it.
double jitteredDuration(SoundEffectPreset preset, double duration, double amount, std::int64_t variation = 0) {
    // Repeats what the synthesizer does at the start of a take: the seed is the hash of name and
    // variation, such as "whoosh:0", and the first draw sets the length. A recipe that drew
    // anything else first would no longer match the expected hit marks.
    SFXRandom random(fnv1a64(std::string(rawValue(preset)) + ":" + std::to_string(variation)));
    return duration * random.jitter(amount);
}

// A hit mark is either a share of the jittered duration or a fixed time. Two takes are rendered,
// so a mark that ignores the jitter fails for the first kind, and one that moves with the take
// fails for the second.
TEST(SoundEffectSynth, HitMarksPerPreset) {
    struct Case {
        SoundEffectPreset preset;
        double jitter;    // of the duration; 0 when it stays
        double fraction;  // of the (jittered) duration; 0 for a fixed time
        double fixed;
        Kind kind;
    };
    using P = SoundEffectPreset;
    const Case cases[] = {
        {P::whoosh, 0.06, 0.6, 0, Kind::peak},      {P::swoosh, 0.06, 0.55, 0, Kind::peak},
        {P::suction, 0.08, 1, 0, Kind::peak},       {P::riser, 0.05, 1, 0, Kind::peak},
        {P::downlifter, 0.05, 0.12, 0, Kind::peak}, {P::impact, 0, 0, 0.005, Kind::peak},
        {P::boom, 0, 0, 0.004, Kind::peak},         {P::hit, 0, 0, 0.001, Kind::peak},
        {P::pop, 0, 0, 0.002, Kind::peak},          {P::click, 0, 0, 0.001, Kind::peak},
        {P::tick, 0, 0, 0.001, Kind::peak},         {P::ding, 0, 0, 0.002, Kind::peak},
        {P::sparkle, 0, 0, 0, Kind::onset},         {P::beep, 0, 0, 0.003, Kind::peak},
        {P::glitch, 0, 0, 0, Kind::onset},          {P::shutter, 0, 0, 0.001, Kind::peak},
    };
    for (const Case& c : cases) {
        for (const std::int64_t variation : {0, 7}) {
            const SoundEffectRender render = renderWith(c.preset, [&](SoundEffectParameters& p) { p.variation = variation; });
            // The same take number goes into the rendering and into the expected length, as each
            // take has its own jitter.
            const double expected = c.fraction > 0
                                        ? c.fraction * jitteredDuration(c.preset, defaultDuration(c.preset), c.jitter, variation)
                                        : c.fixed;
            EXPECT_DOUBLE_EQ(render.hitAt, expected) << rawValue(c.preset) << " take " << variation;
            EXPECT_EQ(render.hitKind, c.kind) << rawValue(c.preset);
            EXPECT_FALSE(render.audio.empty()) << rawValue(c.preset);
            // The suction's mark is its end, of which the trim may take the last quiet samples.
            EXPECT_LE(render.hitAt, static_cast<double>(render.audio.size() + 48) / 48000) << rawValue(c.preset);
        }
    }
    const double whooshHit = renderOf(SoundEffectPreset::whoosh).hitAt;
    // The default of 0.9 s with 6 percent of jitter either way lies between 0.846 and 0.954 s,
    // which puts the mark between about 0.508 and 0.572 s. This check does not depend on the seed.
    EXPECT_GE(whooshHit, 0.6 * 0.846);
    EXPECT_LE(whooshHit, 0.6 * 0.954);
}

// The remainder of the variation by three picks the pattern: 0 rises from 880 to 1320 Hz, 1 falls
// from 1320 to 880, and 2 is a single tone of 1100. Pitch multiplies the frequencies, so pitch 2
// gives 1760 and 2640.
TEST(SoundEffectSynth, BeepPatternFollowsTheVariationModuloThree) {
    struct Case {
        std::int64_t variation;
        double pitch;
        double first;   // the tone of 0 ... 0.07 s
        double second;  // the tone of 0.09 ... 0.18 s; 0 for silence
    };
    const Case cases[] = {
        {0, 1, 880, 1320}, {3, 1, 880, 1320}, {6, 1, 880, 1320}, {1, 1, 1320, 880},
        {2, 1, 1100, 0},   {0, 2, 1760, 2640}, {1, 2, 2640, 1760}, {2, 2, 2200, 0},
    };
    // All tones of the table, with and without the doubled pitch, compete in each window. A tone
    // at the wrong octave therefore loses to a named rival.
    const double candidates[] = {880, 1100, 1320, 1760, 2200, 2640};
    auto strongest = [&](const SFXBuffer& audio, std::size_t first, std::size_t end) {
        // Silence gives no candidate any power and returns 0, which equals no expected first tone.
        double best = 0, bestPower = 0;
        for (const double f : candidates) {
            const double power = sfxtest::tonePower(audio.left, first, end, f);
            if (power > bestPower) {
                best = f;
                bestPower = power;
            }
        }
        return best;
    };
    for (const Case& c : cases) {
        const SoundEffectRender render = renderWith(SoundEffectPreset::beep, [&](SoundEffectParameters& p) {
            p.variation = c.variation;
            p.pitch = c.pitch;
        });
        // Samples 480 to 2880 are 10 to 60 ms, well inside the first tone, so its attack and
        // release do not blur the measurement.
        EXPECT_EQ(strongest(render.audio, 480, 2880), c.first) << "variation " << c.variation << " pitch " << c.pitch;
        if (c.second > 0) {
            // 100 to 170 ms, likewise inside the second tone.
            EXPECT_EQ(strongest(render.audio, 4800, 8160), c.second) << "variation " << c.variation;
            EXPECT_GT(render.audio.size(), 8000u);
        } else {
            EXPECT_LE(render.audio.size(), 5760u) << "a single beep of 0.12 s, the rest trimmed";
        }
    }
    // Take 3 has the same remainder as take 0, and the beep takes nothing else from the variation,
    // so the samples must be identical.
    EXPECT_EQ(renderWith(SoundEffectPreset::beep, [](SoundEffectParameters& p) { p.variation = 3; }).audio,
              renderOf(SoundEffectPreset::beep).audio);
    // A long beep is the pattern and then silence, which the trim takes away; a short one is cut
    // inside its first note.
    EXPECT_LE(renderWith(SoundEffectPreset::beep, [](SoundEffectParameters& p) { p.duration = 1.0; }).audio.size(), 8640u);
    EXPECT_EQ(renderWith(SoundEffectPreset::beep, [](SoundEffectParameters& p) { p.duration = 1.0; }).audio,
              renderOf(SoundEffectPreset::beep).audio);
    // 0.05 s are 2400 frames, less than the 70 ms of the first note. The lower bound shows that
    // the note sounds nearly to the cut.
    const SoundEffectRender cut = renderWith(SoundEffectPreset::beep, [](SoundEffectParameters& p) { p.duration = 0.05; });
    EXPECT_GT(cut.audio.size(), 2000u);
    EXPECT_LE(cut.audio.size(), 2400u);
}

TEST(SoundEffectSynth, LengthsAtTheEdgesOfTheParameters) {
    // Reverb tails are cut: riser, downlifter and ding end within their duration plus 0.35, 0.4
    // and 0.4 s whatever the size.
    struct Tail {
        SoundEffectPreset preset;
        double jitter;
        double extra;
    };
    // The preset, its jitter and the longest tail allowed after the jittered duration. The ding
    // does not jitter, and with an amount of 0 the factor is exactly 1.
    for (const Tail tail : {Tail{SoundEffectPreset::riser, 0.05, 0.35}, Tail{SoundEffectPreset::downlifter, 0.05, 0.4},
                            Tail{SoundEffectPreset::ding, 0, 0.4}}) {
        for (const double duration : {0.05, 1.0, 10.0}) {
            const SoundEffectRender render = renderWith(tail.preset, [&](SoundEffectParameters& p) {
                p.size = 1;
                p.duration = duration;
            });
            // For the riser at 1 s the limit is at most 1.05 + 0.35 = 1.4 s, or 67200 frames.
            const double limit = jitteredDuration(tail.preset, duration, tail.jitter) + tail.extra;
            EXPECT_LE(static_cast<double>(render.audio.size()), limit * 48000) << rawValue(tail.preset) << " " << duration;
            EXPECT_FALSE(render.audio.empty()) << rawValue(tail.preset) << " " << duration;
        }
    }
    // Suction ends at its jittered duration; past its shortest lengths, loudest at the end.
    for (const double duration : {0.05, 1.2, 4.0}) {
        const SoundEffectRender suction = renderWith(SoundEffectPreset::suction, [&](SoundEffectParameters& p) { p.duration = duration; });
        // The cast drops the part of a frame, so the bound is the whole number of frames that fit
        // in the jittered duration.
        const auto expected = static_cast<std::size_t>(jitteredDuration(SoundEffectPreset::suction, duration, 0.08) * 48000);
        EXPECT_LE(suction.audio.size(), expected) << duration;
        // The 48 frames that the trim may take are added on the left, as subtracting them from an
        // unsigned size could wrap around.
        EXPECT_GE(suction.audio.size() + 48, expected) << duration << ": within a millisecond";
        const auto& left = suction.audio.left;
        const auto loudest = std::max_element(left.begin(), left.end(), [](double a, double b) { return std::abs(a) < std::abs(b); });
        // At 0.05 s the swell has little room, so the loudest sample need only fall in the second
        // half. Longer ones must peak in their last fifth.
        const double share = duration < 0.1 ? 0.5 : 0.8;
        EXPECT_GT(static_cast<double>(loudest - left.begin()), share * static_cast<double>(left.size())) << duration;
    }
    // The shortest sparkle holds its first note only; the shortest shutter its first click and
    // the whir, never the second click; the shortest glitch opens on a sound.
    const SoundEffectRender sparkle = renderWith(SoundEffectPreset::sparkle, [](SoundEffectParameters& p) {
        p.duration = 0.05;
        // Without reverb nothing may sound past the requested 0.05 s, which is 2400 frames.
        p.size = 0;
    });
    EXPECT_FALSE(sparkle.audio.empty());
    EXPECT_LE(sparkle.audio.size(), 2400u);
    const SoundEffectRender shutter = renderWith(SoundEffectPreset::shutter, [](SoundEffectParameters& p) { p.duration = 0.05; });
    EXPECT_FALSE(shutter.audio.empty());
    EXPECT_LE(shutter.audio.size(), 2400u);
    // Twenty takes are tried, since an opening that is silent in some takes could be missed with
    // one.
    for (std::int64_t variation = 0; variation < 20; ++variation) {
        const SoundEffectRender glitch = renderWith(SoundEffectPreset::glitch, [&](SoundEffectParameters& p) {
            p.duration = 0.05;
            p.variation = variation;
        });
        // 720 frames are 15 ms. This has to stop the test when it fails, because the loop below
        // reads that many frames.
        ASSERT_GE(glitch.audio.size(), 720u) << variation << ": the first segment lasts 15 ms at least";
        double opening = 0;
        for (std::size_t i = 0; i < 720; ++i) {
            opening += std::abs(glitch.audio.left[i]) + std::abs(glitch.audio.right[i]);
        }
        // The sum runs over 1440 samples of both channels, so it asks for a mean level of only
        // about 0.0007: enough to tell sound from silence.
        EXPECT_GT(opening, 1.0) << variation;
    }
    // Impact, boom and hit keep the requested length before the trim: never longer than it
    // plus their tail.
    const SoundEffectRender dryImpact = renderWith(SoundEffectPreset::impact, [](SoundEffectParameters& p) {
        p.size = 0;
        p.duration = 0.3;
    });
    // 0.3 s are 14400 frames. Together with the next check, the trim may take fewer than 400 of
    // them.
    EXPECT_LE(dryImpact.audio.size(), 14400u);
    EXPECT_GT(dryImpact.audio.size(), 14000u) << "the sub layer still sounds at 0.3 s";
}

// Renders a preset with a parameter at two values and compares the samples. Equal audio shows that
// the preset does not use it; unequal audio shows that it does.
TEST(SoundEffectSynth, PresetsIgnoreWhatTheyDoNotUse) {
    using P = SoundEffectPreset;
    auto same = [](P preset, const std::function<void(SoundEffectParameters&)>& a,
                   const std::function<void(SoundEffectParameters&)>& b) {
        // Only the audio is compared, so the hit mark plays no part in the answer.
        return renderWith(preset, a).audio == renderWith(preset, b).audio;
    };
    // The value is captured by copy because the returned lambda outlives the call; a reference to
    // s would dangle.
    auto size = [](double s) { return [s](SoundEffectParameters& p) { p.size = s; }; };
    auto brightness = [](double v) { return [v](SoundEffectParameters& p) { p.brightness = v; }; };
    for (const P preset : {P::pop, P::click, P::tick, P::beep, P::glitch, P::shutter}) {
        EXPECT_TRUE(same(preset, size(0), size(1))) << rawValue(preset) << " has no reverb";
    }
    for (const P preset : {P::boom, P::pop, P::click, P::tick, P::shutter, P::sparkle}) {
        EXPECT_TRUE(same(preset, brightness(0), brightness(1))) << rawValue(preset) << " has no brightness";
    }
    for (const P preset : {P::whoosh, P::impact, P::ding, P::glitch, P::beep, P::riser}) {
        EXPECT_FALSE(same(preset, brightness(0), brightness(1))) << rawValue(preset) << " follows brightness";
    }
    // A size of 0.01 or less is dry; just above it, a faint reverb lengthens the sound.
    EXPECT_TRUE(same(P::whoosh, size(0), size(0.01)));
    // One ten-thousandth above the limit must already change the samples, so the two checks pin
    // the switch to reverb between 0.01 and 0.0101.
    EXPECT_FALSE(same(P::whoosh, size(0.01), size(0.0101)));
    EXPECT_FALSE(same(P::impact, size(0), size(0.7)));
}

// Renders each preset twice with the same request, then once with its defaults written out. All
// must agree in samples and hit mark, so nothing may depend on earlier renderings or on whether a
// value was given.
TEST(SoundEffectSynth, RenderingIsAFunctionOfTheEffectiveParameters) {
    for (const SoundEffectPreset preset : allSoundEffectPresets) {
        const SoundEffectRender first = renderOf(preset);
        EXPECT_EQ(renderOf(preset), first) << rawValue(preset);
        SoundEffectParameters given = parametersOf(preset);
        given.duration = defaultDuration(preset);
        // For a preset without a default size this stays absent.
        given.size = defaultSize(preset);
        given.pitch = 1.0;
        given.brightness = 0.5;
        EXPECT_EQ(SoundEffectSynth::render(given), first) << rawValue(preset) << ": absent and given defaults";
        const SoundEffectRender otherTake = renderWith(preset, [](SoundEffectParameters& p) { p.variation = 1; });
        if (preset != SoundEffectPreset::beep) {
            EXPECT_NE(otherTake.audio, first.audio) << rawValue(preset) << ": another take";
        }
    }
}

TEST(SoundEffectSynth, ParametersThatFailTheirCheckRenderNothing) {
    SoundEffectParameters huge = parametersOf(SoundEffectPreset::riser);
    // At 48 kHz this would be 4.8e16 frames, so the check has to come before any buffer is sized
    // from the duration.
    huge.duration = 1e12;
    EXPECT_TRUE(SoundEffectSynth::render(huge).audio.empty());
    SoundEffectParameters unknownPitch = parametersOf(SoundEffectPreset::whoosh);
    unknownPitch.pitch = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(SoundEffectSynth::render(unknownPitch).audio.empty());
    SoundEffectParameters negativeTake = parametersOf(SoundEffectPreset::beep);
    // In C++ -4 % 3 is -1, which names none of the three beep patterns, so a negative take must be
    // turned away before the pattern is chosen.
    negativeTake.variation = -4;
    EXPECT_TRUE(SoundEffectSynth::render(negativeTake).audio.empty());
}

// Renders the same requests one after another and then on four threads. Any state shared between
// renderings, such as a common generator or work buffer, could show as a difference.
TEST(SoundEffectSynth, ParallelRenderingsEqualSerialOnes) {
    std::vector<SoundEffectParameters> requests;
    for (const SoundEffectPreset preset : allSoundEffectPresets) {
        SoundEffectParameters parameters = parametersOf(preset);
        parameters.variation = 5;
        parameters.duration = 1.5;
        requests.push_back(parameters);
    }
    std::vector<SoundEffectRender> serial;
    for (const SoundEffectParameters& parameters : requests) {
        serial.push_back(SoundEffectSynth::render(parameters));
    }
    // Sized before the threads start, so each writes only to elements of its own and the vector
    // never moves them while it is in use.
    std::vector<SoundEffectRender> parallel(requests.size());
    {
        // A jthread joins when it is destroyed, so the end of this block waits for all workers.
        // The comparison below must stay outside it.
        std::vector<std::jthread> workers;
        for (std::size_t w = 0; w < 4; ++w) {
            // The worker number is captured by copy, as the loop goes on changing w while the
            // thread runs. Worker 1 takes requests 1, 5, 9 and so on, so no two workers share an
            // index.
            workers.emplace_back([&, w] {
                for (std::size_t i = w; i < requests.size(); i += 4) {
                    parallel[i] = SoundEffectSynth::render(requests[i]);
                }
            });
        }
    }
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(parallel[i], serial[i]) << rawValue(requests[i].preset);
    }
}

}  // namespace
}  // namespace tavlen
