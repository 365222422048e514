/*
 * Checks the export's phase clock, peak limiter and loudness meter on numbers that can be worked
 * out by hand. The phase clock reads a variable that the test moves itself, so no real time
 * passes. The limiter and the meter get interleaved stereo floats at 48 kHz, made by sine() or
 * filled with a constant. Samples go into the limiter through process(), and drain() must follow
 * at the end, because the last frames stay inside until then.
 */
#include "Tavlen/export/audio/ExportLoudnessMeter.h"
#include "Tavlen/export/audio/ExportPeakLimiter.h"
#include "Tavlen/export/plan/ExportTimings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tavlen;

namespace {

std::vector<float> sine(double seconds, double frequency, double amplitude, bool left, bool right) {
    // The cast cuts off a part frame: 0.2 s gives 9600 frames, so 19200 floats.
    const auto frames = static_cast<std::size_t>(seconds * 48000);
    std::vector<float> out(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / 48000));
        out[2 * i] = left ? v : 0;
        out[2 * i + 1] = right ? v : 0;
    }
    return out;
}

}  // namespace

TEST(ExportTimings, PhasesAddUpAndFreezeWhenFinished) {
    double now = 100;
    ExportTimings t([&] { return now; });
    t.mark("queue");
    // The odd 0.0004 s shows that the report rounds: the queue must read 12 and the total 42,
    // though the clock moved 12.0004 and 42.0004.
    now += 12.0004;
    t.mark("preparation");
    now += 10;
    t.mark("graph_build");
    now += 5;
    t.mark("graph_build");  // the same phase again keeps counting
    now += 15;
    auto running = t.report();
    EXPECT_EQ(running["phase"], "graph_build");
    EXPECT_EQ(running["timings"]["complete"], false);
    EXPECT_DOUBLE_EQ(running["timings"]["stages"]["graph_build"].get<double>(), 20);
    t.finish();
    now += 50;
    // A mark after finish() must change nothing, neither the phase nor the total, even with 50 s
    // more on the clock.
    t.mark("finalize");
    auto done = t.report();
    EXPECT_EQ(done["phase"], "finished");
    EXPECT_EQ(done["phase_seconds"], 0.0);
    EXPECT_EQ(done["timings"]["complete"], true);
    EXPECT_DOUBLE_EQ(done["timings"]["total_seconds"].get<double>(), 42);
    // Processing is the total without the queue: 42 - 12 = 30, made of 10 s preparation and 20 s
    // graph_build.
    EXPECT_DOUBLE_EQ(done["timings"]["processing_seconds"].get<double>(), 30);
    EXPECT_DOUBLE_EQ(done["timings"]["stages"]["queue"].get<double>(), 12);
    // A phase that was never marked is still listed, with 0 seconds.
    EXPECT_DOUBLE_EQ(done["timings"]["stages"]["prerender"].get<double>(), 0);
    EXPECT_EQ(done["timings"]["stages"].size(), 8u);
}

TEST(ExportTimings, WithoutQueueProcessingIsTheTotal) {
    double now = 0;
    ExportTimings t([&] { return now; });
    now = 3.5;
    t.finish();
    EXPECT_EQ(t.report()["timings"]["processing_seconds"], t.report()["timings"]["total_seconds"]);
}

TEST(ExportPeakLimiter, QuietSignalPassesUnchanged) {
    const auto in = sine(0.2, 440, 0.891, true, true);
    ExportPeakLimiter limiter(2, 48000);
    std::vector<float> out;
    limiter.process(in.data(), static_cast<std::int64_t>(in.size() / 2), out);
    // Before drain() the limiter holds back 239 frames, which it needs to see a peak coming.
    EXPECT_EQ(out.size(), in.size() - 2 * 239);
    limiter.drain(out);
    // Exact equality, not a near match: below the ceiling the samples must not be touched at all.
    EXPECT_EQ(out, in);
    EXPECT_EQ(limiter.overFrames, 0);
    EXPECT_EQ(limiter.minimumGain, 1.0f);
}

TEST(ExportPeakLimiter, SinglePeakIsRampedIntoAndReleased) {
    std::vector<float> in(2 * 2000, 0.01f);
    in[2 * 1000] = 1.0f;
    ExportPeakLimiter limiter(2, 48000);
    std::vector<float> out;
    limiter.process(in.data(), 2000, out);
    limiter.drain(out);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(limiter.overFrames, 1);
    EXPECT_NEAR(out[2 * 1000], 0.891f, 1e-6);
    EXPECT_NEAR(limiter.minimumGain, 0.891f, 1e-6);
    EXPECT_FLOAT_EQ(out[2 * 760], 0.01f);               // untouched before the look-ahead
    // The ramp begins 239 frames ahead of the peak: 1000 - 239 = 761.
    EXPECT_LT(out[2 * 761], 0.01f);                     // the ramp starts here
    // 500 frames after the peak the gain has made up less than a tenth of the way from 0.891 to 1,
    // so the release is far slower than the ramp.
    EXPECT_NEAR(out[2 * 1500] / 0.01f, 0.9013, 0.001);  // the release climbs back
    EXPECT_LE(limiter.outputPeak, limiter.ceiling);
}

TEST(ExportPeakLimiter, ShortInputComesOutWhole) {
    std::vector<float> in(2 * 100, 0.5f);
    ExportPeakLimiter limiter(2, 48000);
    std::vector<float> out;
    limiter.process(in.data(), 100, out);
    // 100 frames are fewer than the 239 held back, so nothing comes out before drain().
    EXPECT_TRUE(out.empty());
    limiter.drain(out);
    EXPECT_EQ(out, in);
}

TEST(ExportLoudnessMeter, FullScaleToneReadsZeroAndOneChannelThreeLess) {
    const auto both = sine(3, 997, 1.0, true, true);
    ExportLoudnessMeter m(2);
    m.process(both.data(), static_cast<std::int64_t>(both.size() / 2));
    ASSERT_TRUE(m.integratedLoudness());
    EXPECT_NEAR(*m.integratedLoudness(), 0.0, 0.01);

    const auto one = sine(3, 997, 1.0, true, false);
    ExportLoudnessMeter m1(2);
    m1.process(one.data(), static_cast<std::int64_t>(one.size() / 2));
    // One silent channel halves the power, and 10 · log10(0.5) is -3.01.
    EXPECT_NEAR(*m1.integratedLoudness(), -3.01, 0.01);
}

TEST(ExportLoudnessMeter, TooShortOrSilentHasNoLoudness) {
    const auto shortTone = sine(0.05, 997, 0.5, true, true);
    ExportLoudnessMeter a(2);
    a.process(shortTone.data(), static_cast<std::int64_t>(shortTone.size() / 2));
    EXPECT_FALSE(a.integratedLoudness());

    const auto threeBlocks = sine(0.3, 997, 0.5, true, true);
    ExportLoudnessMeter b(2);
    b.process(threeBlocks.data(), static_cast<std::int64_t>(threeBlocks.size() / 2));
    EXPECT_TRUE(b.integratedLoudness());

    // A full second is long enough to measure, so here it is the silence that leaves the result
    // empty.
    std::vector<float> silence(2 * 48000, 0.0f);
    ExportLoudnessMeter c(2);
    c.process(silence.data(), 48000);
    EXPECT_FALSE(c.integratedLoudness());
}
