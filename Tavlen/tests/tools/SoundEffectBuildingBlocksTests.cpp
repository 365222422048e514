// The synthesizer's building blocks on their own: the buffer operations at their edges, the
// loudness windows, the finishing chain, the sweep rule of the filters and the reverb's echo
// times.
#include "Tavlen/tests/tools/SoundEffectTestSupport.h"
#include "Tavlen/tools/soundeffects/SFXFilters.h"
#include "Tavlen/tools/soundeffects/SFXRandom.h"
#include "Tavlen/tools/soundeffects/SFXReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace tavlen {
namespace {

const double kMinusOneDecibel = std::pow(10.0, -1.0 / 20);

SFXBuffer filled(long count, double value) {
    SFXBuffer buffer(count);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer.left[i] = value;
        buffer.right[i] = -value;
    }
    return buffer;
}

// A 997 Hz sine of this amplitude on both channels, with one spike at `spikeAt` (when given).
SFXBuffer sine(long count, double amplitude, long spikeAt = -1, double spike = 0) {
    SFXBuffer buffer(count);
    for (long i = 0; i < count; ++i) {
        const double v = amplitude * std::sin(2 * std::numbers::pi * 997 * static_cast<double>(i) / 48000);
        buffer.add(i, v, v);
    }
    if (spikeAt >= 0) {
        buffer.left[static_cast<std::size_t>(spikeAt)] = spike;
    }
    return buffer;
}

TEST(SFXBuffer, AnEmptyBufferSurvivesEveryOperation) {
    SFXBuffer buffer;
    EXPECT_EQ(buffer.peak(), 0);
    EXPECT_EQ(buffer.maxMomentaryLoudness(), -200);
    buffer.normalizePeak(-1);
    buffer.fadeIn(0.01);
    buffer.fadeOut(0.01);
    buffer.reverse();
    buffer.scale(2);
    buffer.add(0, 1, 1);
    buffer.panAdd(0, 1, 0);
    EXPECT_TRUE(buffer.empty());
    SoundEffectSynth::finish(buffer, 0.01);
    EXPECT_TRUE(buffer.empty());
    const auto channels = buffer.floatChannels();
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_TRUE(channels[0].empty());
}

TEST(SFXBuffer, SilenceComesOutOfTheFinishingChainEmpty) {
    SFXBuffer zeros(4800);
    SoundEffectSynth::finish(zeros, 0.01);
    EXPECT_TRUE(zeros.empty());
    // However quiet the raw sound, the floor applies after normalising: a lone spike keeps
    // everything up to itself.
    SFXBuffer spike(4800);
    spike.left[10] = 1e-6;
    SoundEffectSynth::finish(spike, 0.0);
    EXPECT_EQ(spike.size(), 11u);
    EXPECT_GT(spike.left[10], 0.001);
}

TEST(SFXBuffer, ResizeAddPanAndMix) {
    SFXBuffer buffer(3);
    buffer.resize(-5);
    EXPECT_TRUE(buffer.empty());
    buffer.resize(4);
    EXPECT_EQ(buffer.left, std::vector<double>(4, 0.0));
    buffer.add(-1, 1, 1);
    buffer.add(4, 1, 1);
    EXPECT_EQ(buffer.peak(), 0) << "indices outside are ignored";
    buffer.panAdd(0, 1, -1);
    buffer.panAdd(1, 1, 1);
    buffer.panAdd(2, 1, 0);
    EXPECT_NEAR(buffer.left[0], 1, 1e-15);
    EXPECT_NEAR(buffer.right[0], 0, 1e-15);
    EXPECT_NEAR(buffer.left[1], 0, 1e-15);
    EXPECT_NEAR(buffer.right[1], 1, 1e-15);
    EXPECT_NEAR(buffer.left[2], std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(buffer.right[2], std::sqrt(0.5), 1e-15);

    SFXBuffer other = filled(3, 0.5);
    buffer.mix(other, 2, 3);
    ASSERT_EQ(buffer.size(), 6u) << "grows to the offset plus the other's length";
    EXPECT_EQ(buffer.left[3], 1.0);
    EXPECT_EQ(buffer.right[5], -1.0);
    EXPECT_EQ(buffer.right.size(), buffer.left.size());

    SFXBuffer ordered(3);
    ordered.add(0, 1, 4);
    ordered.add(2, 3, 6);
    ordered.reverse();
    EXPECT_EQ(ordered.left, (std::vector<double>{3, 0, 1}));
    EXPECT_EQ(ordered.right, (std::vector<double>{6, 0, 4}));
}

TEST(SFXBuffer, NormalizePeakLandsOnTheLevelFromAboveAndBelow) {
    for (const double raw : {0.25, 4.0}) {
        SFXBuffer buffer = filled(100, raw / 2);
        buffer.right[50] = -raw;
        buffer.normalizePeak(-1);
        EXPECT_NEAR(buffer.peak(), kMinusOneDecibel, 1e-12) << raw;
        EXPECT_NEAR(buffer.left[0], kMinusOneDecibel / 2, 1e-12) << raw;
    }
}

TEST(SFXBuffer, FadesAreLimitedToTheBufferLength) {
    SFXBuffer out = filled(100, 1);
    out.fadeOut(0.01);  // 480 samples asked, 100 there
    EXPECT_EQ(out.left[99], 0);
    EXPECT_DOUBLE_EQ(out.left[98], 0.01);
    EXPECT_DOUBLE_EQ(out.left[0], 0.99);
    EXPECT_DOUBLE_EQ(out.right[49], -0.5);

    SFXBuffer in = filled(100, 1);
    in.fadeIn(0.01);
    EXPECT_EQ(in.left[0], 0);
    EXPECT_DOUBLE_EQ(in.left[50], 0.5);
    EXPECT_DOUBLE_EQ(in.left[25], 0.25 * 0.25 * 2.5);
    EXPECT_DOUBLE_EQ(in.left[99], 0.99 * 0.99 * (3 - 1.98));

    SFXBuffer longer = filled(1000, 1);
    longer.fadeOut(0.001);  // 48 samples
    EXPECT_EQ(longer.left[951], 1.0);
    EXPECT_DOUBLE_EQ(longer.left[952], 47.0 / 48.0);
}

TEST(SFXBuffer, MomentaryLoudnessOfAFullScaleSineOnBothChannelsIsZero) {
    // BS.1770's own reference: 997 Hz at 0 dBFS in one channel reads -3.01, in two 0.
    EXPECT_NEAR(sine(48000, 1).maxMomentaryLoudness(), 0.0, 0.02);
    SFXBuffer oneChannel = sine(48000, 1);
    oneChannel.scale(0);
    oneChannel.left = sine(48000, 1).left;
    EXPECT_NEAR(oneChannel.maxMomentaryLoudness(), -3.01, 0.02);
    // A short buffer is divided by its own length: the same sine reads the same.
    EXPECT_NEAR(sine(9600, 1).maxMomentaryLoudness(), 0.0, 0.1);
}

// The loudness K-weights the 64-bit samples as they are: detail below 32-bit rounding still counts,
// to the published filter run in 64-bit.
TEST(SFXBuffer, MomentaryLoudnessWeightsSixtyFourBitSamples) {
    SFXBuffer fine = sine(24000, 0.5);
    for (std::size_t i = 0; i < fine.left.size(); ++i) {
        fine.left[i] += 1e-9 * static_cast<double>(i % 7);
        fine.right[i] = fine.left[i] * 0.25 + 3e-10;
    }
    SFXBuffer rounded = fine;
    for (std::vector<double>* channel : {&rounded.left, &rounded.right})
        for (double& x : *channel) x = static_cast<float>(x);
    EXPECT_NE(fine.maxMomentaryLoudness(), rounded.maxMomentaryLoudness());

    // The two stages of BS.1770 at 48 kHz in transposed direct form II, over each whole channel.
    const auto weighted = [](const std::vector<double>& channel) {
        struct Stage { double b0, b1, b2, a1, a2, z1 = 0, z2 = 0; };
        Stage stages[2] = {{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585},
                           {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621}};
        std::vector<double> out;
        for (double x : channel) {
            for (Stage& s : stages) {
                const double y = s.b0 * x + s.z1;
                s.z1 = s.b1 * x - s.a1 * y + s.z2;
                s.z2 = s.b2 * x - s.a2 * y;
                x = y;
            }
            out.push_back(x);
        }
        return out;
    };
    const std::vector<double> l = weighted(fine.left), r = weighted(fine.right);
    double best = -200;
    for (std::size_t start = 0; start + 19200 <= l.size(); start += 4800) {
        double sum = 0;
        for (std::size_t i = start; i < start + 19200; ++i) sum += l[i] * l[i] + r[i] * r[i];
        best = std::max(best, -0.691 + 10 * std::log10(sum / 19200 + 1e-20));
    }
    EXPECT_NEAR(fine.maxMomentaryLoudness(), best, 1e-12);
}

TEST(SFXBuffer, MomentaryWindowsMustFitWhole) {
    // Sound only in the last sample: inside the one window of 19200 samples, outside it at 19201.
    SFXBuffer exact(19200);
    exact.left[19199] = 1;
    EXPECT_GT(exact.maxMomentaryLoudness(), -60);
    SFXBuffer oneMore(19201);
    oneMore.left[19200] = 1;
    EXPECT_NEAR(oneMore.maxMomentaryLoudness(), -0.691 - 200, 1e-9);
    // 24000 samples have a second window, from 4800, which holds the sound at the end.
    SFXBuffer two(24000);
    for (long i = 19200; i < 24000; ++i) {
        two.left[static_cast<std::size_t>(i)] = std::sin(2 * std::numbers::pi * 997 * static_cast<double>(i) / 48000);
    }
    const double expected = -3.01 + 10 * std::log10(4800.0 / 19200.0);
    EXPECT_NEAR(two.maxMomentaryLoudness(), expected, 0.1);
}

TEST(SoundEffectSynth, LoudnessCeilingLowersOnlyWhatIsAboveIt) {
    struct Case {
        double loudness;  // of the sine once the spike sits at -1 dBFS
        double expected;
    };
    for (const Case c : {Case{-12, -12}, Case{-6, -9}}) {
        const double amplitude = std::pow(10.0, c.loudness / 20) / kMinusOneDecibel;
        SFXBuffer buffer = sine(48000, amplitude, 24000, 1.0);
        SoundEffectSynth::finish(buffer, 0.01);
        EXPECT_NEAR(buffer.maxMomentaryLoudness(), c.expected, 0.05) << c.loudness;
        const double gain = c.expected < c.loudness ? std::pow(10.0, (c.expected - c.loudness) / 20) : 1.0;
        EXPECT_NEAR(buffer.peak() / (kMinusOneDecibel * gain), 1.0, 2e-3) << c.loudness;
        EXPECT_EQ(buffer.left.back(), 0) << "faded out to the last sample";
    }
}

TEST(SFXBiquad, SweptFrequenciesStayBetweenTenAndTwentyOneSixHundred) {
    struct Case {
        double in;
        double out;
    };
    const Case cases[] = {{30000, 21600}, {21600, 21600}, {21600.5, 21600}, {1000, 1000}, {10.5, 10.5},
                          {10, 10},       {3, 10},        {-50, 10},        {std::numeric_limits<double>::quiet_NaN(), 10}};
    for (const Case c : cases) {
        EXPECT_EQ(SFXBiquad::sweptFrequency(c.in), c.out) << c.in;
    }
    // A swept filter at an out-of-range frequency is the fixed filter at the limit.
    SFXBiquad swept, fixed(SFXBiquad::Kind::lowPass, 21600, 0.7);
    SFXRandom random(7);
    for (int i = 0; i < 2000; ++i) {
        const double x = random.bipolar();
        EXPECT_EQ(swept.sweep(SFXBiquad::Kind::lowPass, 40000, 0.7, x), fixed.process(x));
    }
}

TEST(SFXReverb, AnImpulseEchoesFirstAfterTheShortestCombOfEachChannel) {
    SFXBuffer impulse(4000);
    impulse.left[0] = 1;
    const SFXBuffer wet = SFXReverb::render(impulse, 0.8, 0.5, 0.5);
    ASSERT_EQ(wet.size(), 4000u + 24000u);
    for (std::size_t i = 0; i < 1214; ++i) {
        ASSERT_EQ(wet.left[i], 0) << i;
    }
    for (std::size_t i = 0; i < 1239; ++i) {
        ASSERT_EQ(wet.right[i], 0) << i;
    }
    EXPECT_NE(wet.left[1214], 0);
    EXPECT_NE(wet.right[1239], 0);
    // The tail is fed silence and keeps ringing past the input's end.
    EXPECT_GT(std::abs(wet.left[5000]) + std::abs(wet.right[5000]), 0);
}

TEST(SFXReverb, SendIsSkippedAtSizeOneHundredthAndBelow) {
    SFXBuffer dry = sine(4800, 0.5);
    SFXBuffer untouched = dry;
    SFXReverb::send(untouched, untouched, 0.01, 0.5, 1, 0.4);
    EXPECT_EQ(untouched, dry);
    SFXBuffer faint = dry;
    SFXReverb::send(faint, faint, 0.0101, 0.5, 1, 0.4);
    EXPECT_EQ(faint.size(), dry.size() + 48000);
    EXPECT_NE(faint, dry);
}

}  // namespace
}  // namespace tavlen
