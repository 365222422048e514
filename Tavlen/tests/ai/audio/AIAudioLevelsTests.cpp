/*
 * Checks the path from a waveform summary to the loudness figures given to the AI. A summary is
 * cut into windows that hold a mean square and a peak, and those windows feed a report, a curve,
 * JSON and the levels a clip has on the timeline. One test builds a real summary, while the others
 * write windows or a report by hand, so a failure points at a single stage. The last test covers
 * how timeline times map back to source times.
 */
#include "Tavlen/ai/audio/AIAudioLevels.h"
#include "model/timeline/EditClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tavlen {
namespace {

using AIAudioLevels::Window;

// A summary of `seconds` of one channel at `rate` whose samples are all `value`.
WaveformPeaks levelConstantPeaks(double rate, double seconds, float value) {
    WaveformPeaks peaks;
    peaks.sampleRate = rate;
    peaks.channelCount = 1;
    std::vector<std::shared_ptr<const WaveformChunk>> chunks;
    ChunkBuilder builder(1, 0);
    std::vector<float> samples(static_cast<std::size_t>(rate * seconds), value);
    builder.append(samples.data(), samples.size(), chunks);
    // finish hands over the chunk still being filled, or null when there is none, so the tail of
    // the samples is not lost and no null enters the list.
    if (auto last = builder.finish()) chunks.push_back(last);
    peaks.chunks = chunks;
    peaks.isComplete = true;
    return peaks;
}

TEST(AIAudioLevels, DecibelsStayWithinTheFloorAndTheClipGainCeiling) {
    struct Case {
        double amplitude, expected;
    };
    // The range is -60 to about +6.02 dB, the level of amplitude 2, so 10 (+20 dB) is cut to the
    // ceiling and 1e-9 (-180 dB) to the floor. Negative, NaN and infinite amplitudes give the
    // floor too; infinity does not count as loud.
    for (const Case& c : std::vector<Case>{{1, 0},
                                           {0.5, 20 * std::log10(0.5)},
                                           {0, -60},
                                           {-1, -60},
                                           {NAN, -60},
                                           {INFINITY, -60},
                                           {1e-9, -60},
                                           {10, 20 * std::log10(2.0)}})
        EXPECT_NEAR(AIAudioLevels::decibels(c.amplitude), c.expected, 1e-9) << c.amplitude;
}

TEST(AIAudioLevels, WindowsFollowTheFileGridFromFrameZero) {
    const WaveformPeaks peaks = levelConstantPeaks(44100, 1, 0.25f);
    const auto windows = AIAudioLevels::windows(peaks, 3000.0 / 44100, 0.5);
    ASSERT_FALSE(windows.empty());
    EXPECT_NEAR(windows[0].start * 44100, 3000, 1e-6);
    EXPECT_NEAR(windows[0].end * 44100, 4096, 1e-6);
    EXPECT_NEAR(windows[1].end * 44100, 6144, 1e-6);
    // The mean square of a constant 0.25 is 0.25 * 0.25 = 0.0625.
    EXPECT_NEAR(windows[0].meanSquare, 0.0625, 1e-4);
    EXPECT_NEAR(windows[0].peak, 0.25, 1e-3);
    // Inside one cell: one window from the first to the end frame.
    const auto one = AIAudioLevels::windows(peaks, 100.0 / 44100, 200.0 / 44100);
    ASSERT_EQ(one.size(), 1U);
    EXPECT_NEAR(one[0].end * 44100, 200, 1e-6);
    // An empty range, a zero sample rate and a summary without chunks give no windows rather than
    // an error.
    EXPECT_TRUE(AIAudioLevels::windows(peaks, 0.3, 0.3).empty());
    WaveformPeaks noRate = peaks;
    noRate.sampleRate = 0;
    EXPECT_TRUE(AIAudioLevels::windows(noRate, 0, 1).empty());
    EXPECT_TRUE(AIAudioLevels::windows(WaveformPeaks{}, 0, 1).empty());
}

TEST(AIAudioLevels, ReportJoinsSilentRunsAndDropsShortOnes) {
    // The peak is the root of the mean square, so level and peak of a window come out as the same
    // number of decibels.
    auto w = [](double s, double e, double ms) { return Window{s, e, ms, std::sqrt(ms)}; };
    // As mean squares these are -80 dB and -10 dB, well to either side of the -45 dB threshold.
    const double quiet = 1e-8, loud = 0.1;
    // A run of exactly the minimum is kept; a gap of 2e-6 s splits runs.
    const std::vector<Window> windows{w(0, 0.25, quiet), w(0.25, 0.5, quiet), w(0.5, 1, loud),
                                      w(1, 1.3, quiet),  w(1.300002, 1.6, quiet), w(1.6, 2, loud)};
    // The first two windows join to exactly 0.5 s and are kept. The later quiet ones last about
    // 0.3 s each: joined they would pass the minimum, but the gap keeps them apart and both are
    // dropped.
    const auto report = AIAudioLevels::report(windows, -45, 0.5);
    ASSERT_EQ(report.silences.size(), 1U);
    EXPECT_DOUBLE_EQ(report.silences[0].start, 0);
    EXPECT_DOUBLE_EQ(report.silences[0].end, 0.5);
    EXPECT_DOUBLE_EQ(report.silentSeconds, 0.5);
    ASSERT_TRUE(report.levelDB);
    // Quiet windows stay out of the average; counting them would pull the level below -10 dB.
    EXPECT_NEAR(*report.levelDB, 10 * std::log10(loud), 1e-9);
    EXPECT_NEAR(report.peakDB, 10 * std::log10(loud), 1e-9);
}

TEST(AIAudioLevels, DigitalSilenceHasNoLevelUnlessTheThresholdIsAtTheFloor) {
    const std::vector<Window> silence{{0, 1, 0, 0}};
    const auto quiet = AIAudioLevels::report(silence, -45, 0.5);
    EXPECT_FALSE(quiet.levelDB);
    EXPECT_EQ(quiet.peakDB, -60);
    // Silence is what lies below the threshold, so at -60 a window clamped to the -60 floor counts
    // as sound and has a level.
    const auto floor = AIAudioLevels::report(silence, -60, 0.5);
    ASSERT_TRUE(floor.levelDB);
    EXPECT_EQ(*floor.levelDB, -60);
    const auto json = AIAudioLevels::json(AIAudioLevels::report({}, -45, 0.5), std::nullopt, true);
    EXPECT_EQ(*json.at("level_db").stringValue(), "silent");
    EXPECT_EQ(json.at("peak_db").doubleValue(), -60);
    EXPECT_FALSE(json.count("curve"));
}

TEST(AIAudioLevels, CurveStepsFitTheWantedNumberOfPoints) {
    struct Case {
        double span;
        int maxPoints;
        double step;
        std::size_t buckets;
    };
    // The step is a round number near span / maxPoints: 100 / 40 = 2.5 becomes 5, and 19.9 / 40 =
    // 0.4975 becomes 0.5 with a partly filled 40th bucket. For 36000 s the step stays at 600,
    // although that gives 60 points instead of the wanted 40.
    for (const Case& c : std::vector<Case>{{100, 40, 5, 20}, {36000, 40, 600, 60}, {10, 40, 0.5, 20}, {19.9, 40, 0.5, 40}}) {
        std::vector<Window> windows;
        // The 1e-9 keeps rounding in the repeated += 0.1 from adding a sliver of a window at the
        // end.
        for (double t = 0; t < c.span - 1e-9; t += 0.1) windows.push_back({t, std::min(t + 0.1, c.span), 0.01, 0.1});
        const auto curve = AIAudioLevels::curve(windows, c.maxPoints);
        ASSERT_TRUE(curve);
        EXPECT_EQ(curve->step, c.step) << c.span;
        EXPECT_EQ(curve->db.size(), c.buckets) << c.span;
        // Equal values: the loudest moment is the middle of the first bucket.
        EXPECT_DOUBLE_EQ(*AIAudioLevels::loudestAt(*curve), c.step / 2);
    }
    EXPECT_FALSE(AIAudioLevels::curve({}, 40));
}

TEST(AIAudioLevels, DetailedJsonListsFiftySilencesAndCountsTheRest) {
    AIAudioLevels::Report report;
    // Each silence lasts one second with a second of sound after it, which makes 51 silent
    // seconds.
    for (int i = 0; i < 51; ++i) report.silences.push_back({i * 2.0, i * 2.0 + 1});
    report.silentSeconds = 51;
    const auto detailed = AIAudioLevels::json(report, std::nullopt, true);
    EXPECT_EQ(detailed.at("silences").arrayValue()->size(), 50U);
    EXPECT_EQ(detailed.at("more_silences").doubleValue(), 1);
    const auto brief = AIAudioLevels::json(report, std::nullopt, false);
    EXPECT_EQ(brief.at("silences").doubleValue(), 51);
    EXPECT_FALSE(brief.count("more_silences"));
}

TEST(AIAudioLevels, TimelineWindowsApplyGainFadesAndTrackFader) {
    EditClip clip;
    clip.sourceStart = 10;
    clip.sourceDuration = 4;
    clip.timelineStart = 100;
    clip.volume = 2;
    clip.fadeInDuration = 3;
    clip.fadeOutDuration = 3;  // both scaled to 2 s on a 4 s clip
    const std::vector<Window> source{{10, 10.2, 1, 1}, {11.9, 12.1, 1, 1}, {13.8, 14, 1, 1}};
    const auto out = AIAudioLevels::timelineWindows(source, clip, 0.5);
    ASSERT_EQ(out.size(), 3U);
    EXPECT_DOUBLE_EQ(out[0].start, 100);
    // The window's middle, 10.1, is 0.1 s into a 2 s linear fade, so its gain is 0.05 on top of
    // clip volume 2 and track fader 0.5. The last window mirrors it at the other end.
    EXPECT_NEAR(out[0].peak, 2 * 0.5 * (0.1 / 2), 1e-9);
    EXPECT_NEAR(out[1].peak, 2 * 0.5 * 1.0, 1e-9);
    // Mean square scales with the square of the gain, here 1 * 1.
    EXPECT_NEAR(out[1].meanSquare, 1.0, 1e-9);
    EXPECT_NEAR(out[2].peak, 2 * 0.5 * (0.1 / 2), 1e-9);
    // Muting keeps the windows and sets their levels to zero, so their times stay usable.
    clip.isMuted = true;
    EXPECT_EQ(AIAudioLevels::timelineWindows(source, clip, 1)[1].peak, 0);
}

TEST(AIAudioLevels, SourceRangeOfAClipWithinFromAndTo) {
    EditClip clip;
    clip.sourceStart = 5;
    clip.sourceDuration = 10;
    clip.speed = 2;
    clip.timelineStart = 20;  // plays 20 … 25
    auto range = AIAudioLevels::sourceRange(clip, 21, 30);
    ASSERT_TRUE(range);
    // Timeline 21 is one second into the clip, which at speed 2 is two source seconds: 5 + 2 = 7.
    // The end 30 is cut to the clip's own end, 5 + 10 = 15.
    EXPECT_DOUBLE_EQ(range->first, 7);
    EXPECT_DOUBLE_EQ(range->second, 15);
    EXPECT_FALSE(AIAudioLevels::sourceRange(clip, 25, std::nullopt));
    // Half a millisecond of overlap counts as none.
    EXPECT_FALSE(AIAudioLevels::sourceRange(clip, std::nullopt, 20.0005));
}

}  // namespace
}  // namespace tavlen
