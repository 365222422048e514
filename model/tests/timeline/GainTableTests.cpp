/*
 * Checks how a clip's volume, fades and volume curve become a list of gain ramps in 1/600 s media
 * time, and how a sampler reads a gain back from that list. Most tests build a clip, construct a
 * GainTable from it with a fade-in and fade-out length in seconds, compare the segments, then look
 * up gains at chosen times. The first segment is an instant one at the clip start, and the ramps
 * follow it in time order. Curve clips are also compared with the breakpoints from
 * VolumeCurveSampling.
 */
#include "model/timeline/EditClip.h"
#include "model/timeline/GainTable.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlen;

namespace {
// Speed stays at its default, so the source length is also the timeline length: start 2 and length
// 4 end at 6 s, which is 3600 in media time.
EditClip plainClip(double start, double length, double volume) {
    EditClip c;
    c.sourceURL = "file:///media/a.wav";
    c.timelineStart = start;
    c.sourceDuration = length;
    c.volume = volume;
    return c;
}

RationalTime mt(std::int64_t sixHundredths) { return {sixHundredths, 600}; }
}  // namespace

TEST(GainTable, PlainVolumeWithoutFades) {
    const GainTable table(plainClip(2, 4, 0.8), 0, 0);
    ASSERT_EQ(table.segments.size(), 2u);
    EXPECT_EQ(table.segments[0], (GainTable::Segment{mt(1200), mt(1200), 0.8f, 0.8f}));
    // The flat ramp repeats the instant segment's gain and runs to the clip end. Beyond it the
    // sampler holds the last gain, while before the first segment it gives 1, not the clip's
    // volume.
    EXPECT_EQ(table.segments[1], (GainTable::Segment{mt(1200), mt(3600), 0.8f, 0.8f}));

    const GainTable::Sampler sampler(table);
    struct Case {
        double at;
        float gain;
    } cases[] = {{0, 1}, {1.999, 1}, {2, 0.8f}, {4, 0.8f}, {6, 0.8f}, {9, 0.8f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(sampler.value(c.at), c.gain) << c.at;
}

TEST(GainTable, FadesRampFromAndToSilence) {
    const GainTable table(plainClip(2, 4, 0.8), 1, 0.5);
    ASSERT_EQ(table.segments.size(), 4u);
    EXPECT_EQ(table.segments[0], (GainTable::Segment{mt(1200), mt(1200), 0, 0}));
    EXPECT_EQ(table.segments[1], (GainTable::Segment{mt(1200), mt(1800), 0, 0.8f}));
    // The flat part lies between the fades: 2 + 1 = 3 s is 1800, and 6 - 0.5 = 5.5 s is 3300.
    EXPECT_EQ(table.segments[2], (GainTable::Segment{mt(1800), mt(3300), 0.8f, 0.8f}));
    EXPECT_EQ(table.segments[3], (GainTable::Segment{mt(3300), mt(3600), 0.8f, 0}));

    const GainTable::Sampler sampler(table);
    struct Case {
        double at;
        float gain;
    } cases[] = {{2, 0}, {2.5, 0.4f}, {3, 0.8f}, {4, 0.8f}, {5.75, 0.4f}, {6, 0}, {7, 0}};
    for (const Case& c : cases) EXPECT_NEAR(sampler.value(c.at), c.gain, 1e-6) << c.at;

    // Fades that fill the clip leave no flat ramp.
    EXPECT_EQ(GainTable(plainClip(0, 4, 1), 2.5, 1.5).segments.size(), 3u);
}

TEST(GainTable, NegativeStartsAndSharedSixHundredthsClamp) {
    // The clip spans -1 to 2 s, so its start is clamped to 0 while its end stays at 1200.
    const GainTable table(plainClip(-1, 3, 1), 0, 0);
    ASSERT_EQ(table.segments.size(), 2u);
    EXPECT_EQ(table.segments[0].start, mt(0));
    EXPECT_EQ(table.segments[1].start, mt(0));
    EXPECT_EQ(table.segments[1].end, mt(1200));
    // Just over half a unit rounds up: 1/1200 s is 0.5 of a six-hundredth. NaN becomes time zero.
    EXPECT_EQ(GainTable::mediaTime(1.0 / 1200 + 1e-9), mt(1));
    EXPECT_EQ(GainTable::mediaTime(std::nan("")), mt(0));
}

TEST(GainTable, CurveClipFollowsTheBreakpoints) {
    // A curve from -12 dB to 0 dB across 4 s, no fades: one instant value, then a ramp
    // between every pair of breakpoint times.
    EditClip clip = plainClip(2, 4, 1);
    clip.volumeCurve.keys = {{0, -12}, {4, 0}};
    const GainTable table(clip, 0, 0);
    const auto breakpoints = VolumeCurveSampling::gainBreakpoints(clip);
    ASSERT_EQ(table.segments.size(), breakpoints.size());
    EXPECT_EQ(table.segments[0].start, table.segments[0].end);
    EXPECT_FLOAT_EQ(table.segments[0].from, static_cast<float>(breakpoints[0].gain));
    for (std::size_t i = 1; i < table.segments.size(); ++i) {
        // Breakpoint times count from the clip start, so the clip's 2 s are added before rounding
        // to media time. Each ramp must begin where the one before it ended.
        EXPECT_EQ(table.segments[i].start, GainTable::mediaTime(2 + breakpoints[i - 1].time));
        EXPECT_EQ(table.segments[i].end, GainTable::mediaTime(2 + breakpoints[i].time));
        EXPECT_FLOAT_EQ(table.segments[i].to, static_cast<float>(breakpoints[i].gain));
    }
    const GainTable::Sampler sampler(table);
    for (double t = 2; t <= 6; t += 0.1)
        EXPECT_NEAR(sampler.value(t), VolumeCurveSampling::gain(t - 2, breakpoints), 1e-6) << t;
}

TEST(GainTable, CurveClipFadeMultipliesTheCurvesShape) {
    EditClip clip = plainClip(0, 4, 1);
    clip.volumeCurve.keys = {{0, -6}, {4, -6}};
    const GainTable table(clip, 0.5, 0);
    // 17 sample times 31.25 ms apart across the fade (the one at 0 shares the start).
    int fadeRamps = 0;
    for (const auto& s : table.segments) {
        // Counts only ramps with a real length that end within the 0.5 s fade, 300 in media time.
        // Sixteen steps of 31.25 ms make exactly 0.5 s.
        if (s.end.value > s.start.value && s.end.value <= 300) ++fadeRamps;
    }
    EXPECT_EQ(fadeRamps, 16);
    const float level = static_cast<float>(std::pow(10.0, -6.0 / 20));
    const GainTable::Sampler sampler(table);
    EXPECT_FLOAT_EQ(sampler.value(0), 0);
    EXPECT_NEAR(sampler.value(0.25), 0.5f * level, 1e-3);
    EXPECT_NEAR(sampler.value(1), level, 1e-6);
    // The direct gain of the same values.
    EXPECT_NEAR(GainTable::gain(0.25, VolumeCurveSampling::gainBreakpoints(clip), 0.5, 0, 4), 0.5f * level, 1e-6);
    // With no breakpoints the curve counts as gain 1, so only the fade shows: 0.25 s remain of a
    // 0.5 s fade-out, giving 0.5.
    EXPECT_NEAR(GainTable::gain(3.75, {}, 0, 0.5, 4), 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(GainTable::gain(4.5, {}, 0, 0.5, 4), 0);
    EXPECT_FLOAT_EQ(GainTable::gain(-1, {}, 0.5, 0, 4), 0);
}

TEST(GainTable, SampleTimesInOneSixHundredthGiveNoRamp) {
    // Key times 1/1200 s apart round to the same media time: no ramp between them, and
    // the later one's gain starts the next ramp.
    EditClip clip = plainClip(0, 1, 1);
    // The second key falls at 300.33 six-hundredths and rounds to 300, the same as the first key.
    clip.volumeCurve.keys = {{0.5, 0}, {0.5 + 1.0 / 1800, -3}};
    const GainTable table(clip, 0, 0);
    // Starts at 1 because the first segment is the instant one, whose start and end are equal.
    for (std::size_t i = 1; i < table.segments.size(); ++i) {
        EXPECT_GT(table.segments[i].end.value, table.segments[i].start.value);
    }
    const auto& last = table.segments.back();
    EXPECT_EQ(last.start, mt(300));
    EXPECT_NEAR(last.from, std::pow(10.0, -3.0 / 20), 1e-6);
}

TEST(GainTable, SamplerLookups) {
    GainTable::Sampler empty;
    EXPECT_EQ(empty.value(-5), 1);
    EXPECT_EQ(empty.value(5), 1);

    GainTable::Sampler s;
    // Each point is start, end, from, to. The gap from 2 to 3 s holds the 1.0 that the previous
    // ramp ended on, and 3.5 s is halfway from 0.2 to 0.6, so 0.4.
    s.points = {{1, 1, 0.5f, 0.5f}, {1, 2, 0.5f, 1.0f}, {3, 4, 0.2f, 0.6f}, {5, 5, 0.9f, 0.9f}};
    struct Case {
        double at;
        float gain;
    } cases[] = {{0.5, 1},  {1, 0.5f},   {1.5, 0.75f}, {2, 1},   {2.5, 1},
                 {3, 0.2f}, {3.5, 0.4f}, {4, 0.6f},    {4.9, 0.6f}, {5, 0.9f}, {50, 0.9f}};
    for (const Case& c : cases) EXPECT_NEAR(s.value(c.at), c.gain, 1e-6) << c.at;
}
