/*
 * Pins down how keyframes become values: the easing curves, lookup and editing on one track, and
 * clips whose animation is sampled for playback. A track keeps its keys in time order, and the
 * easing stored on a key shapes the stretch from that key to the next one. Key times are in source
 * seconds, so the EditClip tests also cover the conversion through source start, speed and
 * timeline start. Sample times come back on the timeline, and their number depends on the frame
 * rate, the easing and the amount of change.
 */
#include "model/timeline/ClipAnimation.h"
#include "model/timeline/EditClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavlen;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Goes through the constructor, which sorts by time, so a test may list its keys out of order.
KeyframeTrack track(std::vector<Keyframe> keys) { return KeyframeTrack(std::move(keys)); }
}  // namespace

TEST(KeyframeEasing, CurvesAtAndBetweenTheEnds) {
    struct Case {
        KeyframeEasing easing;
        double t;
        double expected;
    };
    // The ease curves are cubic: easeIn at 0.5 is 0.5 cubed, 0.125, and easeInOut at 0.25 is 4
    // times 0.25 cubed, 0.0625. The spring's cosine is zero at 1, so it lands on the end value
    // without a correction, and near 0.2857 the cosine is about -1, which lifts it to about 1.18.
    const Case cases[] = {
        {KeyframeEasing::linear, 0.25, 0.25},
        {KeyframeEasing::linear, 1.5, 1.5},  // linear is not clamped
        {KeyframeEasing::linear, -0.5, -0.5},
        {KeyframeEasing::easeIn, 0.5, 0.125},
        {KeyframeEasing::easeOut, 0.5, 0.875},
        {KeyframeEasing::easeInOut, 0.25, 0.0625},
        {KeyframeEasing::easeInOut, 0.75, 0.9375},
        {KeyframeEasing::snap, 0.1, 0.5 / 0.9990234375},
        {KeyframeEasing::overshoot, 0.0, 0.0},
        {KeyframeEasing::overshoot, 1.0, 1.0},
        {KeyframeEasing::spring, 1.0, 1.0},
        {KeyframeEasing::spring, 0.2857, 1.0 - std::exp(-6 * 0.2857) * std::cos(10.995574287564276 * 0.2857)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(apply(c.easing, c.t), c.expected, 1e-12) << rawValue(c.easing) << " at " << c.t;
    EXPECT_NEAR(apply(KeyframeEasing::spring, 0.2857), 1.18, 0.01);
}

TEST(KeyframeEasing, NonLinearCurvesPinBadAndOutOfRangeFractions) {
    for (auto e : kAllKeyframeEasings) {
        if (e == KeyframeEasing::linear) continue;
        // Positive infinity gives 0 like the other non-finite fractions, although a large finite
        // one such as 1e9 gives 1.
        for (double t : {0.0, -0.0, -3.0, kNaN, kInf, -kInf}) EXPECT_EQ(apply(e, t), 0.0) << rawValue(e) << " " << t;
        for (double t : {1.0, 2.0, 1e9}) EXPECT_EQ(apply(e, t), 1.0) << rawValue(e) << " " << t;
    }
}

TEST(KeyframeTrack, ValueAtAndBetweenKeys) {
    // Halfway through the easeIn stretch the fraction is 0.125, so the value at 2 is 1.25. Outside
    // the keys the nearest end value holds.
    const auto eased = track({{1, 0, KeyframeEasing::easeIn}, {3, 10, KeyframeEasing::linear}});
    const auto jump = track({{2, 1}, {2, 5}, {4, 9}});
    // These keys are so close that the stretch acts as a jump: 2.00001 already gives 5, where
    // interpolation would give 1.8. With two keys at exactly the same time, that time itself gives
    // the earlier key's value and anything later starts from the second.
    const auto tiny = track({{2, 1}, {2.00005, 5}});
    struct Case {
        const KeyframeTrack* track;
        double t;
        double expected;
    };
    const Case cases[] = {
        {&eased, 2, 1.25}, {&eased, 0, 0}, {&eased, 5, 10}, {&eased, 1, 0}, {&eased, 3, 10},
        {&jump, 2, 1},     {&jump, 3, 7},  {&jump, 2.000001, 5},
        {&tiny, 2.00001, 5},
        {&eased, kNaN, 10},  // a NaN time finds no segment: the last value
    };
    for (const auto& c : cases) EXPECT_NEAR(*c.track->value(c.t), c.expected, 1e-5) << "t=" << c.t;
    EXPECT_FALSE(KeyframeTrack{}.value(1).has_value());
    EXPECT_EQ(*track({{4, 7}}).value(-100), 7);
}

TEST(KeyframeTrack, ConstructionSortsStably) {
    const auto t = track({{3, 30}, {1, 10}, {1, 11}});
    ASSERT_EQ(t.keys.size(), 3u);
    EXPECT_EQ(t.keys[0].value, 10);
    EXPECT_EQ(t.keys[1].value, 11);
    EXPECT_EQ(t.keys[2].time, 3);
}

TEST(KeyframeTrack, TrimmedToWindow) {
    // Cutting at 1 s adds a front key holding the track's own value there, 0.875 of 20, which is
    // 17.5, and it takes over the easing of the stretch it cuts. The key added at 3 s is linear,
    // since no stretch follows it.
    const auto t = track({{0, 0, KeyframeEasing::easeOut}, {2, 20}, {4, 40}});
    const auto trimmed = t.trimmed(1, 3, 0.02);
    ASSERT_EQ(trimmed.keys.size(), 3u);
    EXPECT_EQ(trimmed.keys[0].time, 1);
    EXPECT_DOUBLE_EQ(trimmed.keys[0].value, *t.value(1));
    EXPECT_EQ(trimmed.keys[0].easing, KeyframeEasing::easeOut);
    EXPECT_EQ(trimmed.keys[1].time, 2);
    EXPECT_EQ(trimmed.keys[2].time, 3);
    EXPECT_DOUBLE_EQ(trimmed.keys[2].value, 30);
    EXPECT_EQ(trimmed.keys[2].easing, KeyframeEasing::linear);

    // A kept key 0.01 s from the window start needs no front key.
    const auto near = track({{0, 0}, {1.01, 5}, {2, 9}}).trimmed(1, 2, 0.02);
    ASSERT_EQ(near.keys.size(), 2u);
    EXPECT_EQ(near.keys[0].time, 1.01);

    EXPECT_EQ(t.trimmed(3, 1, 0.02), t);  // start after end: unchanged
    EXPECT_TRUE(KeyframeTrack{}.trimmed(0, 1, 0.1).empty());
}

TEST(KeyframeTrack, RemappedAndDegenerateWindow) {
    const auto t = track({{5, 1}, {6, 2}});
    const auto stretched = t.remapped(5, 6, 10, 12);
    EXPECT_EQ(stretched.keys[0].time, 10);
    EXPECT_EQ(stretched.keys[1].time, 12);
    // A source window of 0.00005 s is too short to divide by, so both keys land on the target
    // start. Their values are kept.
    const auto collapsed = t.remapped(5, 5.00005, 2, 4);
    EXPECT_EQ(collapsed.keys[0].time, 2);
    EXPECT_EQ(collapsed.keys[1].time, 2);
    EXPECT_EQ(collapsed.keys[1].value, 2);
}

TEST(KeyframeTrack, SetEasingPicksTheSegment) {
    struct Case {
        double at;
        std::size_t changed;
    };
    // A time on a key picks the stretch that begins there, so 2 changes key 1. Times outside the
    // track go to the nearest stretch, and the last key is not changed, even at 10.
    for (const Case c : {Case{10, 1}, Case{-1, 0}, Case{1.5, 0}, Case{2, 1}}) {
        auto t = track({{1, 0}, {2, 1}, {3, 2}});
        t.setEasing(KeyframeEasing::spring, c.at);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(t.keys[i].easing == KeyframeEasing::spring, i == c.changed) << "at " << c.at << " key " << i;
    }
    auto single = track({{1, 0}});
    // One key has no stretch to ease, so the call leaves it alone.
    single.setEasing(KeyframeEasing::snap, 1);
    EXPECT_EQ(single.keys[0].easing, KeyframeEasing::linear);
}

TEST(KeyframeTrack, LowestValueCountsSpringDip) {
    // The spring peaks near 1.21, so a fall from 1 to 0 really dips to about -0.21. The result of
    // -0.25 is a lower bound with some margin, not the exact minimum.
    EXPECT_DOUBLE_EQ(*track({{0, 1, KeyframeEasing::spring}, {1, 0}}).lowestValue(), -0.25);
    EXPECT_DOUBLE_EQ(*track({{0, 1, KeyframeEasing::easeIn}, {1, 0}}).lowestValue(), 0);
    EXPECT_DOUBLE_EQ(*track({{0, 0, KeyframeEasing::overshoot}, {1, 1}}).lowestValue(), 0);  // rising: no dip
    EXPECT_FALSE(KeyframeTrack{}.lowestValue());
}

TEST(ClipAnimation, DistinctKeyTimesMergeNearTimes) {
    ClipAnimation a;
    a.centerX = track({{1, 0}, {2, 0}});
    a.opacity = track({{1.005, 0}, {0.5, 0}});
    // Times from different tracks are pooled and sorted, and of two near ones the earlier stays: 1
    // absorbs 1.005 at a tolerance of 0.01.
    EXPECT_EQ(a.distinctKeyTimes(0.01), (std::vector<double>{0.5, 1, 2}));
    EXPECT_EQ(a.distinctKeyTimes(0.001), (std::vector<double>{0.5, 1, 1.005, 2}));
}

TEST(EditClipKeyframes, PlacementAtTimeUsesSourceTimeAndFloorsSize) {
    EditClip c;
    c.sourceStart = 10;
    c.sourceDuration = 10;
    c.speed = 2;
    c.timelineStart = 100;
    c.placement = ClipPlacement{0.2, 0.3, 0.5, 0.5};
    ClipAnimation a;
    a.centerX = track({{10, 0}, {14, 1}});  // source 10...14 = timeline 100...102
    a.width = track({{0, 0}});
    c.animation = a;
    // Timeline 101 is 1 s into the clip, at speed 2 that is source 12, halfway between the centerX
    // keys. Properties without keys keep the clip's own placement, and the zero width is raised to
    // 0.001.
    const ClipPlacement p = c.placementAt(101, 1920, 1080);
    EXPECT_DOUBLE_EQ(p.centerX, 0.5);
    EXPECT_DOUBLE_EQ(p.centerY, 0.3);
    EXPECT_DOUBLE_EQ(p.width, 0.001);
    EXPECT_DOUBLE_EQ(p.height, 0.5);
}

TEST(EditClipKeyframes, AnimationTrimmedToSource) {
    EditClip c;
    c.sourceStart = 1;
    c.sourceDuration = 2;
    EXPECT_FALSE(c.animationTrimmedToSource(ProjectFrameRate::fps24));
    ClipAnimation a;
    a.opacity = track({{0, 0}, {2, 1}, {4, 0}});
    c.animation = a;
    // The source window runs from 1 to 3, so the outer keys are replaced by keys on its edges and
    // the one at 2 stays.
    const auto trimmed = c.animationTrimmedToSource(ProjectFrameRate::fps24);
    ASSERT_TRUE(trimmed);
    ASSERT_EQ(trimmed->opacity.keys.size(), 3u);
    EXPECT_EQ(trimmed->opacity.keys.front().time, 1);
    EXPECT_EQ(trimmed->opacity.keys.back().time, 3);
}

TEST(EditClipKeyframes, SampleTimes) {
    EditClip c;
    c.sourceDuration = 10;
    ClipAnimation a;
    a.centerX = track({{0, 0, KeyframeEasing::easeIn}, {0.51, 1}});  // 12.24 frames at 24 fps -> 13 steps
    a.rotation = track({{1, 0}, {2, 30}});                          // 30 degrees, linear: 5 steps
    c.animation = a;
    auto times = c.keyframeSampleTimes(ProjectFrameRate::fps24, {{0, 0.25}});
    // keys 0, 0.51, 1, 2; 12 inner eased samples; 4 inner rotation samples; no opacity keys so no ranges
    EXPECT_EQ(times.size(), 4u + 12u + 4u);
    // The result is not sorted as a whole: the four key times come first, then the eased samples
    // from index 4, then the rotation samples from index 16.
    EXPECT_DOUBLE_EQ(times[4], 0.51 / 13);
    EXPECT_DOUBLE_EQ(times[16], 1.2);

    a.opacity = track({{0, 1}});
    c.animation = a;
    // The ranges count only now that opacity has a key. That key sits at 0, where centerX already
    // has one, so it adds no key time.
    times = c.keyframeSampleTimes(ProjectFrameRate::fps24, {{0, 0.25}, {1, 1}});
    EXPECT_EQ(times.size(), 4u + 12u + 4u + 3u);  // 0, 0.1, 0.2 from the first range, none from the empty one
}

TEST(EditClipKeyframes, ZeroOrNaNSpeedStaysFinite) {
    for (double speed : {0.0, -1.0, kNaN}) {
        EditClip c;
        c.sourceDuration = 1;
        c.speed = speed;
        ClipAnimation a;
        a.centerX = track({{0, 0, KeyframeEasing::easeIn}, {1, 1}});
        c.animation = a;
        const auto times = c.keyframeSampleTimes(ProjectFrameRate::fps30, {});
        ASSERT_FALSE(times.empty());
        for (double t : times) EXPECT_TRUE(std::isfinite(t)) << "speed " << speed;
        // Zero, negative and NaN speeds all take the same floor, so 1 s of source lasts 1 / 0.05 =
        // 20 s on the timeline. Index 1 is the second key.
        EXPECT_DOUBLE_EQ(times[1], 20.0);  // source 1 s at the 0.05 floor
        EXPECT_EQ(times.size(), 2u + 399u);  // 600 frames capped at 400 steps
    }
}
