/*
 * Checks edits of a clip's volume curve, whose keys hold source times and levels in decibels,
 * first on a clip directly and then through a timeline state that finds the clip by id. Points are
 * given in timeline time and mapped into the clip's source window. Levels are bounded, and bad
 * indexes, unknown ids or NaN must leave the curve intact.
 */
#include "model/edits/VolumeCurveEdits.h"
#include "model/timeline/VolumeCurveSampling.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavlen;
using namespace tavlen::testing;
namespace VCS = tavlen::VolumeCurveSampling;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct CurveFixture : ::testing::Test {
    // Speed is 1, so source time is timeline time plus 8: timeline 3 is source 11.
    EditClip clip = makeClip(2, 4, 1, 10);  // timeline 2 ... 6, source 10 ... 14
    std::vector<double> times() const {
        std::vector<double> out;
        for (const auto& k : clip.volumeCurve.keys) out.push_back(k.time);
        return out;
    }
};
}  // namespace

TEST_F(CurveFixture, AddingAPointTakesTheLevelHeardThere) {
    clip.volume = 0.5;
    VCS::addPoint(3, clip);
    ASSERT_EQ(clip.volumeCurve.keys.size(), 1u);
    // With no keys yet, the plain volume gives the level: 20 times log10(0.5) is about -6.02 dB.
    EXPECT_EQ(clip.volumeCurve.keys[0], (Keyframe{11, 20 * std::log10(0.5), KeyframeEasing::linear}));

    // Within the tolerance an existing key only takes the value (of the curve there).
    clip.volumeCurve.keys[0].value = -3;
    VCS::addPoint(3.0004, clip);
    EXPECT_EQ(times(), std::vector<double>{11});
    EXPECT_DOUBLE_EQ(clip.volumeCurve.keys[0].value, -3);

    // Outside the source window the time is held at its edges; keys stay sorted.
    VCS::addPoint(99, clip);
    VCS::addPoint(-5, clip);
    EXPECT_EQ(times(), (std::vector<double>{10, 11, 14}));
    VCS::addPoint(kNaN, clip);
    EXPECT_EQ(times(), (std::vector<double>{10, 11, 14}));
    // A curve with a single key is flat, so the points added at 10 and 14 take its -3 dB.
    for (const auto& k : clip.volumeCurve.keys) EXPECT_DOUBLE_EQ(k.value, -3);
}

TEST_F(CurveFixture, RemovingPoints) {
    clip.volume = 0.3;
    clip.volumeCurve.keys = {{11, -12}};
    VCS::removePoint(0, clip);
    EXPECT_TRUE(clip.volumeCurve.empty());
    // Removing the last key moves its level into the plain volume: 10^(-12/20) is 0.251189, which
    // replaces 0.3.
    EXPECT_NEAR(clip.volume, 0.251189, 1e-6);

    clip.volume = 0.3;
    clip.volumeCurve.keys = {{11, -12}, {12, 0}};
    VCS::removePoint(5, clip);
    EXPECT_EQ(clip.volumeCurve.keys.size(), 2u);
    VCS::removePoint(0, clip);
    EXPECT_EQ(times(), std::vector<double>{12});
    EXPECT_DOUBLE_EQ(clip.volume, 0.3);

    struct Case {
        // Levels that are not finite become volume 1, even minus infinity. -60 dB counts as
        // silence, though the formula gives 0.001, and 20 dB would be 10 but stops at 2.
        double db, volume;
    } cases[] = {{kNaN, 1}, {kInf, 1}, {-kInf, 1}, {-60, 0}, {20, 2}};
    for (const Case& c : cases) {
        clip.volumeCurve.keys = {{11, c.db}};
        VCS::removePoint(0, clip);
        EXPECT_DOUBLE_EQ(clip.volume, c.volume) << c.db;
    }
}

TEST_F(CurveFixture, MovingAPointStopsShortOfItsNeighbours) {
    clip.volumeCurve.keys = {{10.5, 0}, {11, 0}, {12, 0}};
    VCS::movePoint(1, 9, -6, clip);  // timeline 9 is source 17: past the next key
    EXPECT_EQ(times(), (std::vector<double>{10.5, 12 - 1e-3, 12}));
    EXPECT_DOUBLE_EQ(clip.volumeCurve.keys[1].value, -6);
    // Timeline 0 is source 8, before the key at 10.5, so the point stops a thousandth of a second
    // after that key.
    VCS::movePoint(1, 0, 40, clip);
    EXPECT_DOUBLE_EQ(clip.volumeCurve.keys[1].time, 10.5 + 1e-3);
    EXPECT_DOUBLE_EQ(clip.volumeCurve.keys[1].value, VCS::ceilingDB);
    VCS::movePoint(0, 0, kNaN, clip);  // the first key stops at the source start
    EXPECT_DOUBLE_EQ(clip.volumeCurve.keys[0].time, 10);
    EXPECT_DOUBLE_EQ(clip.volumeCurve.keys[0].value, 0);

    // Neighbours closer than two gaps: the time stays, the value changes.
    clip.volumeCurve.keys = {{11, 0}, {11.0009, 0}, {11.0018, 0}};
    // With a gap of 0.001 on both sides the point would have to lie at 11.001 or later and at
    // 11.0008 or earlier; no time fits, so only the level changes.
    VCS::movePoint(1, 4, -9, clip);
    EXPECT_DOUBLE_EQ(clip.volumeCurve.keys[1].time, 11.0009);
    EXPECT_DOUBLE_EQ(clip.volumeCurve.keys[1].value, -9);
    const EditClip before = clip;
    VCS::movePoint(3, 4, -9, clip);
    EXPECT_EQ(clip, before);
}

TEST_F(CurveFixture, ShiftingGain) {
    clip.volumeCurve.keys = {{11, -3}, {12, 5}};
    // Index 7 names no key and is skipped; 5 + 3 = 8 dB goes past the ceiling and is held there.
    VCS::shiftGain({0, 1, 7}, 3, clip);
    EXPECT_DOUBLE_EQ(clip.volumeCurve.keys[0].value, 0);
    EXPECT_DOUBLE_EQ(clip.volumeCurve.keys[1].value, VCS::ceilingDB);
    VCS::shiftGain({0}, kNaN, clip);
    EXPECT_DOUBLE_EQ(clip.volumeCurve.keys[0].value, 0);

    // No keys listed: the plain volume moves.
    struct Case {
        // The clip still has two keys here; the empty list alone selects the plain volume. Volume
        // 0 has no finite level, so it counts as -60 dB: up 6 is -54 dB, about 0.002, which lets a
        // silent clip be raised again.
        double volume, change, result;
    } cases[] = {{1, 20, 2}, {1, -80, 0}, {0.5, 6.0206, 1}, {0, 6, 0.002}, {kNaN, 0, 0}};
    for (const Case& c : cases) {
        clip.volume = c.volume;
        VCS::shiftGain({}, c.change, clip);
        EXPECT_NEAR(clip.volume, c.result, 1e-4) << c.volume << " " << c.change;
    }
}

TEST(VolumeCurveEdits, EditsFindTheClipById) {
    TimelineState state;
    EditClip clip = makeClip(0, 4);
    EditLane lane = laneOf({clip});
    state.audioTracks = {lane};
    VolumeCurveEdits::addPoint(state, clip.id, 1);
    VolumeCurveEdits::addPoint(state, clip.id, 3);
    VolumeCurveEdits::movePoint(state, clip.id, 1, 2, -6);
    VolumeCurveEdits::shiftGain(state, clip.id, {0}, -1);
    // The state holds its own copy of the clip, so the result is read from the track and not from
    // the local clip.
    const auto& keys = state.audioTracks[0].clips[0].volumeCurve.keys;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], (Keyframe{1, -1, KeyframeEasing::linear}));
    EXPECT_EQ(keys[1], (Keyframe{2, -6, KeyframeEasing::linear}));
    VolumeCurveEdits::removePoint(state, clip.id, 0);
    EXPECT_EQ(state.audioTracks[0].clips[0].volumeCurve.keys.size(), 1u);

    const TimelineState before = state;
    const platform::Uuid gone = platform::Uuid::random();
    VolumeCurveEdits::addPoint(state, gone, 1);
    VolumeCurveEdits::removePoint(state, gone, 0);
    VolumeCurveEdits::movePoint(state, gone, 0, 1, 0);
    VolumeCurveEdits::shiftGain(state, gone, {}, 3);
    EXPECT_EQ(state, before);
}
