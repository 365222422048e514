/*
 * Checks the scene effects from single filters up to whole chains and their loudness correction.
 * Biquad designs are compared with sox and with known gains; chains are then built with make(),
 * given values by configure() and fed block by block through process(). Input goes into the
 * chain's first buffer set, and the result may come back in that same set, so it has to be
 * refilled before every block. Filter and reverb state lasts between blocks until reset(), which
 * several tests depend on.
 */
#include "platform/audio/dsp/Biquad.h"
#include "platform/audio/dsp/SceneChain.h"
#include "platform/audio/dsp/SceneEqualizer.h"
#include "platform/audio/tests/AudioJudge.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

using namespace platform::audio;

namespace {
constexpr double rate = 48000;

std::vector<float> filtered(const BiquadCoefficients& c, const std::vector<float>& in) {
    // A fresh state on each call makes the filter start from silence, so runs with different
    // designs don't affect one another.
    BiquadState s;
    std::vector<float> out;
    out.reserve(in.size());
    for (float x : in) out.push_back(static_cast<float>(s.process(c, x)));
    return out;
}

double rms(const float* x, int n) {
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / n);
}

// Runs a whole chain over a mono signal copied to both channels; the left output.
std::vector<float> runChain(SceneChain& chain, const std::vector<float>& in, int block = 512) {
    // The chain is not reset here, so a tail left by one call sounds in the next. The block must
    // not exceed the chain's maximum, or process() refuses it.
    std::vector<float> out;
    for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block)) {
        // The last block may be short: 24000 samples in blocks of 512 give 46 full blocks and one
        // of 448.
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - at));
        for (int ch = 0; ch < 2; ++ch) std::copy_n(in.data() + at, n, chain.first().channel(ch));
        SceneBuffers* result = chain.process(n);
        EXPECT_NE(result, nullptr);
        // The expectation above doesn't stop the helper, so this return avoids reading a null
        // result; the caller gets only the samples made so far.
        if (!result) return out;
        out.insert(out.end(), result->channel(0), result->channel(0) + n);
    }
    return out;
}

std::vector<float> tone(double frequency, int frames, double amplitude = 0.25) {
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        x[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate));
    return x;
}
}  // namespace

// Each equaliser design against sox's filter of the same kind on the same noise.
TEST(SceneBiquads, MatchSoxFiltersOnTheSameSignal) {
    ORVIK_REQUIRE_TOOL("sox");
    audiotest::ScratchFolder scratch;
    const std::vector<float> input = sceneTestNoise(24000);
    audiotest::writeFloats(scratch.file("in.f32"), input);
    struct Case {
        const char* name;
        BiquadCoefficients design;
        // Argument order differs between sox effects: in highpass and lowpass the leading "-2"
        // selects two poles, but in bass it is the gain in dB. A width ending in "o" is in
        // octaves, one ending in "q" is a Q factor.
        std::vector<std::string> soxEffect;
    } cases[] = {
        {"parametric", BiquadCoefficients::parametric(rate, 1800, 3, 1.0), {"equalizer", "1800", "1.0o", "3"}},
        {"parametric narrow", BiquadCoefficients::parametric(rate, 2000, 6, 0.8), {"equalizer", "2000", "0.8o", "6"}},
        {"high-pass", BiquadCoefficients::highPass(rate, 450), {"highpass", "-2", "450", "0.70710678q"}},
        {"low-pass", BiquadCoefficients::lowPass(rate, 2800), {"lowpass", "-2", "2800", "0.70710678q"}},
        {"low shelf", BiquadCoefficients::lowShelf(rate, 150, -2, 0.5), {"bass", "-2", "150", "0.5o"}},
        {"high shelf", BiquadCoefficients::highShelf(rate, 5000, -9, 0.5), {"treble", "-9", "5000", "0.5o"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv{"sox", "-D", "-t", "f32", "-r", "48000", "-c", "1", scratch.file("in.f32"),
                                      "-t", "f32", scratch.file("out.f32")};
        argv.insert(argv.end(), c.soxEffect.begin(), c.soxEffect.end());
        const auto run = audiotest::runTool(argv);
        ASSERT_EQ(run.exitCode, 0) << run.out;
        const std::vector<float> judge = audiotest::readFloats(scratch.file("out.f32"));
        const std::vector<float> ours = filtered(c.design, input);
        ASSERT_EQ(judge.size(), ours.size());
        // The largest single-sample difference is judged, not an average, so a short mismatch at
        // the start would also fail.
        double worst = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::fabs(double(ours[i]) - judge[i]));
        EXPECT_LT(worst, 1e-4);
    }
}

TEST(SceneBiquads, ResponsesAtTheirCornerFrequencies) {
    // At the corner a Butterworth filter passes half the power: 20·log10(1/√2) = -3.01 dB.
    EXPECT_NEAR(20 * std::log10(BiquadCoefficients::highPass(rate, 450).magnitude(rate, 450)), -3.01, 0.01);
    EXPECT_NEAR(20 * std::log10(BiquadCoefficients::lowPass(rate, 2800).magnitude(rate, 2800)), -3.01, 0.01);
    EXPECT_NEAR(20 * std::log10(BiquadCoefficients::parametric(rate, 1800, 3, 1).magnitude(rate, 1800)), 3, 1e-9);
    // A shelf only approaches its full gain away from the corner, so it is read well beyond it and
    // with a wider tolerance than the parametric peak, which reaches its gain at the centre.
    EXPECT_NEAR(20 * std::log10(BiquadCoefficients::highShelf(rate, 5000, -9, 0.5).magnitude(rate, 20000)), -9, 0.2);
    EXPECT_NEAR(20 * std::log10(BiquadCoefficients::lowShelf(rate, 150, -2, 0.5).magnitude(rate, 20)), -2, 0.1);
}

TEST(SceneChain, UnitsAndTailsOfEveryKind) {
    using S = SceneUnitSubtype;
    struct Case {
        SceneKind kind;
        std::vector<S> units;
        // The tail is in seconds, written as a sum to show its parts: room at 0 gives 0.02 + 1.5 ×
        // 0.25 = 0.395.
        double first, second, tail;
    } cases[] = {
        {SceneKind::telephone, {S::distortion, S::nBandEQ}, 0.3, 0.5, 0.1},
        {SceneKind::megaphone, {S::distortion, S::nBandEQ}, 1, 1, 0.1},
        {SceneKind::radio, {S::distortion, S::nBandEQ}, 0, 0, 0.1},
        {SceneKind::hall, {S::reverb2}, 1, 0.5, 0.12 + 1.5 * 3.5},
        {SceneKind::room, {S::reverb2}, 0, 0.5, 0.02 + 1.5 * 0.25},
        {SceneKind::bathroom, {S::reverb2}, 2, 0.5, 0.03 + 1.5 * 1.6},  // held at the end value
        {SceneKind::outdoor, {S::nBandEQ, S::delay}, 0.7, 0.2, 0.6},
        {SceneKind::forest, {S::nBandEQ, S::reverb2}, 0.5, 0.5, 0.11 + 1.5 * 1.1},
        {SceneKind::valley, {S::delay, S::reverb2}, 0, 0.5, 0.25 * std::log(0.001) / std::log(0.3) + 1.2},
        {SceneKind::valley, {S::delay, S::reverb2}, 1, 0.5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.kind)) + " " + std::to_string(c.first));
        auto chain = SceneChain::make(c.kind, {}, 8192);
        ASSERT_TRUE(chain);
        // Before configure() a chain of any listed kind reports the same starting tail.
        EXPECT_DOUBLE_EQ(chain->tailSeconds.load(), 0.1);
        std::vector<S> units;
        for (const auto& u : chain->units()) units.push_back(u->subtype);
        EXPECT_EQ(units, c.units);
        EXPECT_NEAR(chain->configure(c.first, c.second), c.tail, 1e-9);
    }
    // The echo part counts repeats until 0.3^n = 0.001, so n ≈ 5.74; at 0.25 s each that is 1.434
    // s, plus 1.2 makes 2.634.
    EXPECT_NEAR(SceneChain::make(SceneKind::valley, {}, 64)->configure(0, 0), 2.634, 0.001);
}

TEST(SceneChain, BlockSizesOutsideTheChainAreRefused) {
    auto chain = SceneChain::make(SceneKind::room, {}, 256);
    ASSERT_TRUE(chain);
    chain->configure(0.4, 0.4);
    EXPECT_EQ(chain->process(0), nullptr);
    EXPECT_EQ(chain->process(257), nullptr);
    // Still zero, so neither refused block reached the first unit; an accepted block moves the
    // count on by its frames.
    EXPECT_EQ(chain->units()[0]->sampleTime, 0);
    EXPECT_NE(chain->process(256), nullptr);
    EXPECT_EQ(chain->units()[0]->sampleTime, 256);
    // A zero maximum block size or a zero in either format field yields no chain at all.
    EXPECT_FALSE(SceneChain::make(SceneKind::room, {}, 0));
    EXPECT_FALSE(SceneChain::make(SceneKind::room, {48000, 0}, 256));
    EXPECT_FALSE(SceneChain::make(SceneKind::room, {0, 2}, 256));
}

TEST(SceneChain, TwoUnitsAlternateBuffersAndTheResultIsWet) {
    auto chain = SceneChain::make(SceneKind::telephone, {}, 4800);
    ASSERT_TRUE(chain);
    chain->configure(0.3, 0.5);
    // A telephone passes its voice band and cuts deep bass.
    const auto low = runChain(*chain, tone(60, 24000));
    // Clears what the bass tone left in the filters, so the second level belongs to the 1500 Hz
    // tone alone.
    chain->reset();
    const auto mid = runChain(*chain, tone(1500, 24000));
    // Only the second half of each run is measured, which leaves out the filters' start-up. The
    // factor of 20 below is 26 dB.
    const double lowLevel = rms(low.data() + 12000, 12000), midLevel = rms(mid.data() + 12000, 12000);
    EXPECT_GT(midLevel, 0.05);
    EXPECT_LT(lowLevel, midLevel / 20);
    // The buffer sets alternate: two units end in the input set, one unit in the other.
    EXPECT_EQ(chain->process(16), &chain->first());
    auto single = SceneChain::make(SceneKind::room, {}, 64);
    EXPECT_EQ(single->process(16), &single->second());
}

TEST(SceneChain, ResetDropsTheTail) {
    auto chain = SceneChain::make(SceneKind::hall, {}, 1024);
    ASSERT_TRUE(chain);
    chain->configure(1, 1);
    runChain(*chain, tone(440, 9600, 0.5), 1024);
    const std::vector<float> silence(4096, 0.0f);
    const auto ringing = runChain(*chain, silence, 1024);
    EXPECT_GT(rms(ringing.data(), 4096), 1e-3);  // the hall keeps sounding
    // The silent run has already let the hall decay, so the tone is played again to give reset() a
    // full tail to drop.
    runChain(*chain, tone(440, 9600, 0.5), 1024);
    chain->reset();
    const auto after = runChain(*chain, silence, 1024);
    // Exactly zero, not merely quiet: any leftover state would show up as a non-zero level.
    EXPECT_EQ(rms(after.data(), 4096), 0);
}

TEST(SceneChain, ConfiguringWhileRenderingIsSafe) {
    // The render thread keeps processing while another thread sets new values; run under
    // the sanitize or thread-sanitizer build to see no race reported.
    auto chain = SceneChain::make(SceneKind::forest, {}, 512);
    ASSERT_TRUE(chain);
    chain->configure(0.5, 0.5);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) chain->tailSeconds = chain->configure((i % 10) / 10.0, (i % 7) / 7.0);
        done = true;
    });
    int blocks = 0;
    // At least ten blocks are rendered even if the writer finishes first.
    while (!done || blocks < 10) {
        for (int ch = 0; ch < 2; ++ch) std::fill_n(chain->first().channel(ch), 512, 0.1f);
        ASSERT_NE(chain->process(512), nullptr);
        ++blocks;
    }
    writer.join();
    // The writer's last step, i = 199, sets 0.9 and 3/7, and the tail it stores must lie above the
    // starting 0.1.
    EXPECT_GT(chain->tailSeconds.load(), 0.1);
}

TEST(SceneCompensation, KeysNoiseAndLimits) {
    EXPECT_EQ(SceneChain::compensationKey(SceneKind::hall, 0.5, 0.5), "hall|50|50");
    // Values are rounded to whole hundredths: 0.125 becomes 12.5 and then 13, while 0.004 becomes
    // 0.4 and then 0.
    EXPECT_EQ(SceneChain::compensationKey(SceneKind::room, 0.125, 0.004), "room|13|0");
    EXPECT_EQ(SceneChain::compensationKey(SceneKind::telephone, 1, 0.999), "telephone|100|100");

    // The test noise is fixed: the same samples every time, a steady level, no DC.
    const auto noise = sceneTestNoise(57600);
    EXPECT_EQ(noise, sceneTestNoise(57600));
    double mean = 0;
    for (float x : noise) mean += x;
    mean /= 57600;
    EXPECT_LT(std::fabs(mean), 1e-3);
    EXPECT_GT(rms(noise.data(), 57600), 0.005);

    for (SceneKind kind : {SceneKind::telephone, SceneKind::megaphone, SceneKind::radio, SceneKind::room,
                           SceneKind::bathroom, SceneKind::hall, SceneKind::outdoor, SceneKind::forest,
                           SceneKind::valley}) {
        const float g = SceneChain::loudnessCompensation(kind, 0.5, 0.5);
        SCOPED_TRACE(rawValue(kind));
        // The gain stays between a quarter and four times, about ±12 dB.
        EXPECT_GE(g, 0.25f);
        EXPECT_LE(g, 4.0f);
        // Values within one hundredth share the measurement.
        EXPECT_EQ(SceneChain::loudnessCompensation(kind, 0.501, 0.499), g);
    }
}

TEST(SceneCompensation, EvensOutTheLoudnessOfTheChain) {
    // The compensated output of the test noise has the noise's own level.
    const float g = SceneChain::measureCompensation(SceneKind::telephone, 0.3, 0.5);
    // Strictly inside the limits, because a gain held at a limit could not be expected to match
    // the levels below.
    ASSERT_GT(g, 0.25f);
    ASSERT_LT(g, 4.0f);
    auto chain = SceneChain::make(SceneKind::telephone, {}, 4096);
    chain->configure(0.3, 0.5);
    auto noise = sceneTestNoise(57600);
    const double level = rms(noise.data(), 57600);
    // Brings the noise to an RMS of 0.1. The telephone chain contains distortion, so its output
    // level need not follow its input level in proportion, and the gain fits only a suitable drive
    // level.
    for (float& x : noise) x = static_cast<float>(x * 0.1 / level);
    const auto out = runChain(*chain, noise, 4096);
    // The first 32768 frames, eight full blocks, are skipped so that the chain has settled; the
    // tolerance is 5% of the 0.1 level.
    EXPECT_NEAR(g * rms(out.data() + 32768, 57600 - 32768), rms(noise.data() + 32768, 57600 - 32768), 0.005);
}
