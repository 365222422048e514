#include "platform/audio/dsp/AudioBeatTracker.h"
#include "platform/audio/tests/AudioJudge.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace beat = platform::audio::AudioBeatTracker;

namespace {
constexpr double rate = 11025;

// A sox click track: a short noise burst every `interval` seconds, `count` clicks.
std::vector<float> clickTrack(const audiotest::ScratchFolder& scratch, double interval, int count) {
    const std::string raw = scratch.file("clicks.f32");
    const auto run = audiotest::runTool({"sox", "-D", "-n", "-r", "11025", "-c", "1", "-t", "f32", raw, "synth", "0.02",
                                         "whitenoise", "fade", "0", "0.02", "0.015", "pad", "0",
                                         std::to_string(interval - 0.02), "repeat", std::to_string(count - 1)});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return audiotest::readFloats(raw);
}
}  // namespace

TEST(BeatTracker, ClickTracksAtKnownTempi) {
    ORVIK_REQUIRE_TOOL("sox");
    audiotest::ScratchFolder scratch;
    for (double bpm : {90.0, 120.0, 140.0}) {
        SCOPED_TRACE(bpm);
        const double interval = 60 / bpm;
        const auto samples = clickTrack(scratch, interval, static_cast<int>(16 / interval));
        const auto a = beat::analyze(samples, rate);
        ASSERT_TRUE(a);
        EXPECT_NEAR(a->bpm, bpm, 2);
        EXPECT_GT(a->confidence, 0.3);
        ASSERT_GE(a->beats.size(), 8u);
        // (The first frame has no onset of its own, so the first beat is placed, not heard.)
        for (std::size_t i = 2; i < a->beats.size(); ++i) EXPECT_NEAR(a->beats[i] - a->beats[i - 1], interval, 0.03);
        // Beats sit on the clicks (a frame centre lies within a hop or two of the burst).
        for (double t : a->beats) {
            const double offset = std::fmod(t, interval);
            EXPECT_LT(std::min(offset, interval - offset), 0.05) << t;
        }
        // Every fourth beat is a downbeat.
        ASSERT_FALSE(a->downbeats.empty());
        std::size_t first = 0;
        while (a->beats[first] != a->downbeats[0]) ++first;
        EXPECT_LT(first, 4u);
        for (std::size_t i = 0; i < a->downbeats.size(); ++i) EXPECT_EQ(a->downbeats[i], a->beats[first + 4 * i]);
    }
}

TEST(BeatTracker, TooShortOrSilentGivesNothing) {
    EXPECT_FALSE(beat::analyze(std::vector<float>(511, 0.5f), rate));
    EXPECT_TRUE(beat::onsetEnvelope(std::vector<float>(511, 0.5f), rate).empty());
    EXPECT_EQ(beat::onsetEnvelope(std::vector<float>(22050), rate).size(), 169u);
    EXPECT_EQ(beat::onsetEnvelope(std::vector<float>(27562), rate).size(), 212u);
    EXPECT_FALSE(beat::analyze(std::vector<float>(rate * 10, 0.0f), rate));
    // 2 s of clicks is too short even with a clear pulse.
    std::vector<float> clicks(22050, 0.0f);
    for (std::size_t i = 0; i < clicks.size(); i += 5512) clicks[i] = 1;
    EXPECT_FALSE(beat::analyze(clicks, rate));
}

TEST(BeatTracker, Steps) {
    // Normalisation: the local mean is taken off, then the spread scaled to 1.
    const auto y = beat::normalizeEnvelope({0, 0, 4, 0, 0, 0, 4, 0}, 2);
    EXPECT_EQ(y[0], 0);
    EXPECT_GT(y[2], 0);
    double mean = 0, var = 0;
    for (float v : y) mean += v;
    mean /= 8;
    for (float v : y) var += (v - mean) * (v - mean);
    EXPECT_NEAR(var / 8, 1, 1e-5);
    EXPECT_EQ(beat::normalizeEnvelope({1, 1, 1}, 4), (std::vector<float>{0, 0, 0}));

    EXPECT_EQ(beat::autocorrelation({1, 2, 3}, 3), 0);
    EXPECT_DOUBLE_EQ(beat::autocorrelation({1, 2, 3}, 1), (1 * 2 + 2 * 3) / 2.0);

    // A pulse every 40 frames at 86 frames per second: a period near 40 and beats 40 apart.
    std::vector<float> pulse(400, 0.0f);
    for (std::size_t i = 5; i < pulse.size(); i += 40) pulse[i] = 1;
    const auto estimate = beat::estimatePeriod(pulse, rate / 128);
    ASSERT_TRUE(estimate);
    EXPECT_NEAR(estimate->period, 40, 0.5);
    EXPECT_NEAR(estimate->confidence, 0.9, 0.1);
    const auto beats = beat::trackBeats(pulse, 40, 100);
    ASSERT_EQ(beats.size(), 10u);
    for (std::size_t i = 0; i < beats.size(); ++i) EXPECT_EQ(beats[i], 5 + 40 * i);
    EXPECT_TRUE(beat::trackBeats(pulse, 0.5, 100).empty());
    EXPECT_FALSE(beat::estimatePeriod(std::vector<float>(200, 1.0f), rate / 128));  // not more than 2 × 104 frames
}
