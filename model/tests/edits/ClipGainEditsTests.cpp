/*
 * Checks the edits of a clip's static volume, a linear factor, and of its volume curve, whose keys
 * hold decibels at source times. A fixture test sets up clip, calls install() to copy it into the
 * state, runs an edit by the clip's id and reads the result through current(). Gains are held
 * between -60 dB and EditClip::maximumVolumeDecibels.
 */
#include "model/edits/ClipGainEdits.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlen;
using namespace tavlen::testing;

namespace {
struct GainFixture : ::testing::Test {
    TimelineState state;
    EditClip clip = makeClip(2, 4, 1, 10);  // timeline 2 ... 6, source 10 ... 14
    // Replaces the whole main track with a fresh copy, so a second call drops what earlier edits
    // did. Later changes to clip do not reach the state by themselves.
    void install() { state.mainClips = {clip}; }
    const EditClip& current() const { return state.mainClips[0]; }
};
}  // namespace

TEST_F(GainFixture, EveryEditOfAGoneClipChangesNothing) {
    clip.volumeCurve.keys = {{11, -6}};
    install();
    const TimelineState before = state;
    const platform::Uuid gone = platform::Uuid::random();
    ClipGainEdits::copyClipGain(state, gone, makeClip(0, 1));
    ClipGainEdits::addVolumePoint(state, gone, 3);
    ClipGainEdits::removeVolumePoint(state, gone, 0);
    ClipGainEdits::clearVolumeCurve(state, gone);
    ClipGainEdits::resetClipGain(state, gone);
    EXPECT_EQ(state, before);
}

// Timeline time t maps to source time t - 2 + 10, held to the window 10 ... 14: 3 gives 11, 0
// gives 10 and 9 gives 14. Without a curve the gain heard is the static volume, here 20 *
// log10(0.5), about -6.02 dB.
TEST_F(GainFixture, APointLandsInsideTheSourceWindowWithTheGainHeardThere) {
    clip.volume = 0.5;
    install();
    struct Case {
        double timelineTime, sourceTime;
    } cases[] = {{0, 10}, {9, 14}, {3, 11}};
    for (const Case& c : cases) {
        install();
        ClipGainEdits::addVolumePoint(state, clip.id, c.timelineTime);
        ASSERT_EQ(current().volumeCurve.keys.size(), 1u);
        SCOPED_TRACE(c.timelineTime);
        EXPECT_DOUBLE_EQ(current().volumeCurve.keys[0].time, c.sourceTime);
        EXPECT_NEAR(current().volumeCurve.keys[0].value, 20 * std::log10(0.5), 1e-9);
    }
    // The last loop case left a key at source time 11, which these calls build on. Timeline 3 and
    // 3.0004 count as that same point, while 4 adds a second key.
    ClipGainEdits::addVolumePoint(state, clip.id, 3);
    EXPECT_EQ(current().volumeCurve.keys.size(), 1u);
    ClipGainEdits::addVolumePoint(state, clip.id, 3.0004);
    EXPECT_EQ(current().volumeCurve.keys.size(), 1u);
    ClipGainEdits::addVolumePoint(state, clip.id, 4);
    EXPECT_EQ(current().volumeCurve.keys.size(), 2u);
}

TEST(ClipGain, GainsAreHeldWithinTheCurvesRange) {
    struct Case {
        double volume, db;
    } cases[] = {{0, -60}, {1, 0}, {2, EditClip::maximumVolumeDecibels}, {0.0001, -60}};
    // Volume 0 has no finite logarithm and 0.0001 would be -80 dB; both are held at -60.
    for (const Case& c : cases) {
        EditClip clip = makeClip(0, 4);
        clip.volume = c.volume;
        EXPECT_NEAR(ClipGainEdits::gainDecibels(clip, 1), c.db, 1e-9);
    }
    EditClip curve = makeClip(0, 4);
    curve.volumeCurve.keys = {{0, 12}, {4, -80}};
    EXPECT_NEAR(ClipGainEdits::gainDecibels(curve, 0), EditClip::maximumVolumeDecibels, 1e-9);
    EXPECT_DOUBLE_EQ(ClipGainEdits::gainDecibels(curve, 4), -60);
}

// Once the curve is empty the static volume decides, so the last key's gain is turned into a
// factor: 3 dB gives 10^(3/20), about 1.41. From -60 dB down the result is 0, and 12 dB is held to
// 2.
TEST_F(GainFixture, RemovingTheLastPointCarriesItsGainIntoTheVolume) {
    struct Case {
        double db, volume;
    } cases[] = {{-60, 0}, {-75, 0}, {3, 1.4125375446227544}, {0, 1}, {12, 2}};
    for (const Case& c : cases) {
        clip.volume = 0.3;
        clip.volumeCurve.keys = {{11, c.db}};
        install();
        ClipGainEdits::removeVolumePoint(state, clip.id, 0);
        SCOPED_TRACE(c.db);
        EXPECT_TRUE(current().volumeCurve.empty());
        EXPECT_NEAR(current().volume, c.volume, 1e-12);
    }
    // With another key left the volume stays 0.3, and index 7, which does not exist, removes
    // nothing.
    clip.volumeCurve.keys = {{11, -6}, {12, 3}};
    install();
    ClipGainEdits::removeVolumePoint(state, clip.id, 1);
    EXPECT_DOUBLE_EQ(current().volume, 0.3);
    ClipGainEdits::removeVolumePoint(state, clip.id, 7);
    EXPECT_EQ(current().volumeCurve.keys.size(), 1u);
}

TEST_F(GainFixture, ResetAndClearAndCopy) {
    clip.volume = 0.5;
    clip.volumeCurve.keys = {{11, -6}};
    install();
    ClipGainEdits::clearVolumeCurve(state, clip.id);
    EXPECT_TRUE(current().volumeCurve.empty());
    EXPECT_DOUBLE_EQ(current().volume, 0.5);
    state.mainClips.edit(0).volumeCurve.keys = {{11, -6}};
    ClipGainEdits::resetClipGain(state, clip.id);
    EXPECT_TRUE(current().volumeCurve.empty());
    EXPECT_DOUBLE_EQ(current().volume, 1);
    EditClip edited = clip;
    edited.volume = 1.7;
    edited.volumeCurve.keys = {{12, 2}};
    edited.speed = 3;
    ClipGainEdits::copyClipGain(state, clip.id, edited);
    EXPECT_DOUBLE_EQ(current().volume, 1.7);
    EXPECT_EQ(current().volumeCurve, edited.volumeCurve);
    EXPECT_DOUBLE_EQ(current().speed, 1);
}
