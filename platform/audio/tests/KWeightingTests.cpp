/*
 * Pins the K-weighting filter down from several sides: exact first samples, gain at chosen
 * frequencies, separate state per channel, and loudness against ffmpeg. The response check reads
 * gains from the two stages without running samples, while the others push samples through
 * process(), which carries history from call to call. For the ffmpeg comparison sox writes one raw
 * stereo file, and both loudness() and ffmpeg read it, so tone generation can't account for a
 * difference.
 */
#include "platform/audio/dsp/AudioKWeighting.h"
#include "platform/audio/dsp/SceneChain.h"
#include "platform/audio/tests/AudioJudge.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

using namespace platform::audio;

namespace {
double responseDB(double frequency) {
    // The stages run in series, so their gains multiply and one logarithm of the product gives the
    // total in dB.
    const AudioKWeighting k;
    return 20 * std::log10(k.shelf.c.magnitude(48000, frequency) * k.highpass.c.magnitude(48000, frequency));
}

// Ungated loudness of interleaved stereo: -0.691 + 10·log10 of the summed mean squares.
double loudness(const std::vector<float>& interleaved) {
    // One filter per channel, since each output depends on the samples that filter saw before.
    AudioKWeighting left, right;
    double sum = 0;
    const std::size_t frames = interleaved.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) {
        const double l = left.process(interleaved[2 * i]), r = right.process(interleaved[2 * i + 1]);
        sum += l * l + r * r;
    }
    // For a sine of amplitude 0.5 in both channels the mean squares are 0.125 + 0.125 = 0.25, or
    // -6.02 dB; at 997 Hz the filter's +0.691 dB cancels the offset, leaving -6.02.
    return -0.691 + 10 * std::log10(sum / static_cast<double>(frames));
}

// The integrated loudness ffmpeg's ebur128 filter reports for a raw stereo file.
double ffmpegLoudness(const std::string& raw) {
    const auto run = audiotest::runTool({"ffmpeg", "-hide_banner", "-nostats", "-f", "f32le", "-ar", "48000", "-ac", "2",
                                         "-i", raw, "-af", "ebur128", "-f", "null", "-"});
    // ebur128 also logs running values while it works, so the last match is the one in the closing
    // summary.
    const auto at = run.out.rfind("I:");
    if (run.exitCode != 0 || at == std::string::npos) return NAN;
    std::size_t p = at + 2;
    while (p < run.out.size() && run.out[p] == ' ') ++p;
    // from_chars skips no blanks and leaves value alone when it can't parse, so NAN survives and
    // the caller's isfinite check fails.
    double value = NAN;
    std::from_chars(run.out.data() + p, run.out.data() + run.out.size(), value);
    return value;
}
}  // namespace

TEST(KWeighting, ImpulseAndConstantInput) {
    AudioKWeighting k;
    EXPECT_DOUBLE_EQ(k.process(1), 1.53512485958697);
    // The input is now zero, so this output comes purely from the history the impulse left.
    EXPECT_NEAR(k.process(0), -0.11160147885084637, 1e-15);
    AudioKWeighting dc;
    double last = 1;
    for (int i = 0; i < 48000 * 5; ++i) last = dc.process(1);
    EXPECT_LT(std::fabs(last), 1e-6);
}

TEST(KWeighting, MagnitudeResponse) {
    struct Case {
        double frequency, db, tolerance;
    } cases[] = {{997, 0.691, 0.005}, {2000, 3.07, 0.05}, {10000, 4.04, 0.05}, {20000, 4.0, 0.1},
                 {100, -1.13, 0.05},  {20, -13.3, 0.1}};
    for (const Case& c : cases) EXPECT_NEAR(responseDB(c.frequency), c.db, c.tolerance) << c.frequency;
}

TEST(KWeighting, ChannelsKeepTheirOwnState) {
    std::vector<float> a(256), b(256);
    for (int i = 0; i < 256; ++i) {
        a[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(i * 0.1));
        b[static_cast<std::size_t>(i)] = static_cast<float>(std::cos(i * 0.37));
    }
    AudioKWeighting alone, one, two, shared;
    std::vector<double> aAlone, aPair, aShared;
    for (float x : a) aAlone.push_back(alone.process(x));
    for (std::size_t i = 0; i < a.size(); ++i) {
        aPair.push_back(one.process(a[i]));
        two.process(b[i]);
        aShared.push_back(shared.process(a[i]));
        shared.process(b[i]);
    }
    // Exact equality holds because both filters do the same arithmetic on the same sequence.
    EXPECT_EQ(aPair, aAlone);
    EXPECT_NE(aShared, aAlone);
}

// Loudness of sox-made tones and noise through our weighting against ffmpeg's ebur128.
TEST(KWeighting, LoudnessMatchesEbur128OnSoxSignals) {
    ORVIK_REQUIRE_TOOL("sox");
    ORVIK_REQUIRE_TOOL("ffmpeg");
    audiotest::ScratchFolder scratch;
    struct Case {
        const char* name;
        std::vector<std::string> synth;
    } cases[] = {
        {"997 Hz", {"synth", "2", "sine", "997", "vol", "0.5"}},
        {"100 Hz", {"synth", "2", "sine", "100", "vol", "0.5"}},
        {"20 Hz", {"synth", "2", "sine", "20", "vol", "0.7"}},
        {"10 kHz", {"synth", "2", "sine", "10000", "vol", "0.3"}},
        {"pink noise", {"synth", "2", "pinknoise", "vol", "0.3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string raw = scratch.file("signal.f32");
        std::vector<std::string> argv{"sox", "-D", "-n", "-r", "48000", "-c", "2", "-t", "f32", raw};
        argv.insert(argv.end(), c.synth.begin(), c.synth.end());
        const auto made = audiotest::runTool(argv);
        ASSERT_EQ(made.exitCode, 0) << made.out;
        const double judge = ffmpegLoudness(raw);
        ASSERT_TRUE(std::isfinite(judge));
        // ffmpeg gates its measurement and prints one decimal, so the tolerance covers rounding of
        // up to 0.05 and small gating differences on these steady signals.
        EXPECT_NEAR(loudness(audiotest::readFloats(raw)), judge, 0.15);
    }
}
