/*
 * Exercises adding, removing, resetting, easing and jumping between keyframes of a single clip on
 * the main track. A test shapes the fixture's clip first and then calls install(), which copies it
 * into the state, so later changes to the clip member do not reach the state. The functions that
 * change something return an optional edit; run() requires it to be present and applies it, and
 * the result is read through current(). Keys are stored in source time while the playhead is in
 * timeline time, so many expected numbers depend on that conversion.
 */
#include "model/edits/KeyframeEdits.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Keys are appended in the order given and are not sorted, so callers list them by ascending time.
// All of them get the same easing; tests that need different ones overwrite single keys
// afterwards.
KeyframeTrack keys(std::vector<std::pair<double, double>> timesAndValues,
                   KeyframeEasing easing = KeyframeEasing::linear) {
    KeyframeTrack t;
    for (auto [time, value] : timesAndValues) t.keys.push_back({time, value, easing});
    return t;
}

// A 10 s clip from timeline 1 s over source 3 s ... 13 s, on a 1920 × 1080 canvas.
struct KeyframeFixture : OneClipTest {
    KeyframeFixture() : OneClipTest(makeClip(1, 10, 1, 3)) {}  // key time 4 s at the playhead
};

}  // namespace

// The tolerance is half a frame multiplied by the speed, because keys are compared in source time.
// At 24 fps it is about 0.0208 s at speed 1 and 0.0417 s at speed 2, and at 60 fps about 0.0083 s.
// The offsets lie just on either side of these limits.
TEST_F(KeyframeFixture, AKeyCountsAtThePlayheadWithinHalfAFrameOfSourceTime) {
    struct Case {
        double speed;
        ProjectFrameRate rate;
        double offset;
        bool atPlayhead;
    } cases[] = {
        {1, ProjectFrameRate::fps24, 0.02, true},    {1, ProjectFrameRate::fps24, 0.021, false},
        {1, ProjectFrameRate::fps24, -0.02, true},   {2, ProjectFrameRate::fps24, 0.04, true},
        {2, ProjectFrameRate::fps24, 0.042, false},  {1, ProjectFrameRate::fps60, 0.008, true},
        {1, ProjectFrameRate::fps60, 0.0084, false},
    };
    for (const Case& c : cases) {
        clip.speed = c.speed;
        clip.animation = ClipAnimation{};
        // This is the source time under the playhead. The clip starts at 1 s and its source at 3
        // s, so a playhead at 2 s gives 4 at speed 1 and 5 at speed 2.
        const double k = 3 + (at.time - 1) * c.speed;
        clip.animation.edit().opacity = keys({{k + c.offset, 0.5}});
        state.frameRate = c.rate;
        install();
        SCOPED_TRACE(std::to_string(c.speed) + " x, offset " + std::to_string(c.offset));
        EXPECT_EQ(KeyframeEdits::hasKeyframeAtPlayhead(state, clip.id, KeyframeProperty::opacity, at.time),
                  c.atPlayhead);
        // Only the opacity track has a key, so asking for rotation must not find it.
        EXPECT_FALSE(KeyframeEdits::hasKeyframeAtPlayhead(state, clip.id, KeyframeProperty::rotation, at.time));
    }
}

TEST_F(KeyframeFixture, AStoppedClipStillHasAPositiveTolerance) {
    clip.speed = 0;
    // A speed of 0 would shrink the tolerance to nothing, so 0.0001 takes its place as the
    // smallest factor.
    EXPECT_DOUBLE_EQ(EditTiming::keyTolerance(clip, ProjectFrameRate::fps24), 0.0001 * 0.5 / 24);
    EXPECT_GT(EditTiming::keyTolerance(clip, ProjectFrameRate::fps24), 0);
}

// The clip covers 1 to 11 s on the timeline. A playhead 0.5 ms beyond either end still counts as
// on the clip, 2 ms beyond does not.
TEST_F(KeyframeFixture, TheToggleWorksOnlyWithinAMillisecondOfTheClip) {
    install();
    const double end = clip.timelineEnd();
    struct Case {
        double playhead;
        bool works;
    } cases[] = {{1 - 0.0005, true}, {1 - 0.002, false}, {end + 0.0005, true}, {end + 0.002, false}, {5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playhead);
        // The returned edit is only tested for presence and not applied, so each case starts from
        // the same state.
        EXPECT_EQ(KeyframeEdits::toggleKeyframe(state, clip.id, KeyframeProperty::position, {c.playhead, 1920, 1080})
                      .has_value(),
                  c.works);
    }
    EXPECT_FALSE(KeyframeEdits::toggleKeyframe(state, platform::Uuid::random(), KeyframeProperty::position, at));
}

TEST_F(KeyframeFixture, TogglingPositionTwiceKeysThenFreezesTheCentreShown) {
    clip.placement = ClipPlacement{0.3, 0.6, 0.5, 0.4};
    install();
    // Position is stored as two tracks, centerX and centerY. The first toggle finds no key at
    // source time 4 and adds one to each with the centre from the placement, leaving the size
    // tracks empty.
    run(KeyframeEdits::toggleKeyframe(state, clip.id, KeyframeProperty::position, at));
    ASSERT_TRUE(current().animation);
    const ClipAnimation& a = *current().animation;
    ASSERT_EQ(a.centerX.keys.size(), 1u);
    EXPECT_EQ(a.centerX.keys[0], (Keyframe{4, 0.3, KeyframeEasing::linear}));
    EXPECT_EQ(a.centerY.keys[0], (Keyframe{4, 0.6, KeyframeEasing::linear}));
    EXPECT_TRUE(a.width.empty() && a.height.empty() && a.rotation.empty() && a.opacity.empty());
    EXPECT_TRUE(KeyframeEdits::hasKeyframes(current(), KeyframeProperty::position));
    EXPECT_FALSE(KeyframeEdits::hasKeyframes(current(), KeyframeProperty::scale));

    // Now there is a key under the playhead, so the same call removes it. These were the last
    // keys, so the centre goes back into the placement and the empty animation is dropped
    // altogether.
    run(KeyframeEdits::toggleKeyframe(state, clip.id, KeyframeProperty::position, at));
    EXPECT_FALSE(current().animation.has_value());
    EXPECT_EQ(current().placement, (ClipPlacement{0.3, 0.6, 0.5, 0.4}));
}

TEST_F(KeyframeFixture, RemovingTheLastOpacityKeyKeepsTheOpacityShown) {
    clip.animation = ClipAnimation{};
    clip.animation.edit().opacity = keys({{4, 0.4}});
    install();
    // Once the last key is gone the static opacity is what counts, so the keyed 0.4 has to be
    // written there or the picture would jump.
    run(KeyframeEdits::removeKeyframesAtPlayhead(state, clip.id, {KeyframeProperty::opacity}, at));
    EXPECT_DOUBLE_EQ(current().opacity, 0.4);
    EXPECT_FALSE(current().animation.has_value());
}

TEST_F(KeyframeFixture, ToggleAllRemovesEveryKeyAndMakesThePlacementExplicit) {
    clip.animation = ClipAnimation{};
    clip.animation.edit().rotation = keys({{4, 30}});
    install();
    // One rotation key at the playhead is enough for the toggle to remove instead of add. The clip
    // had no placement of its own; a 1920 × 1080 source fills the canvas of the same size, so the
    // explicit one is centred at full size.
    run(KeyframeEdits::toggleKeyframes(state, clip.id, at));
    EXPECT_FALSE(current().animation.has_value());
    EXPECT_DOUBLE_EQ(current().rotationDegrees, 30);
    EXPECT_EQ(current().placement, (ClipPlacement{0.5, 0.5, 1, 1}));
}

TEST_F(KeyframeFixture, ToggleAllWithoutKeysAddsAllFourAtTheValuesShown) {
    clip.rotationDegrees = 12;
    clip.opacity = 0.7;
    install();
    run(KeyframeEdits::toggleKeyframes(state, clip.id, at));
    const ClipAnimation& a = *current().animation;
    // Position and scale take two tracks each, and every track must end up with exactly one key.
    for (const KeyframeTrack* t : a.tracks()) EXPECT_EQ(t->keys.size(), 1u);
    EXPECT_DOUBLE_EQ(a.rotation.keys[0].value, 12);
    EXPECT_DOUBLE_EQ(a.opacity.keys[0].value, 0.7);
    EXPECT_DOUBLE_EQ(a.width.keys[0].value, 1);
}

// At key time 4 the rotation shown is 45, halfway between 0 and 90, and the static value is 45 as
// well. The expected 0 therefore shows that a reset returns to the default and does not keep the
// value shown, as removing a key does.
TEST_F(KeyframeFixture, ResetOfRotationEmptiesOnlyItsTrack) {
    clip.rotationDegrees = 45;
    clip.animation = ClipAnimation{};
    clip.animation.edit().rotation = keys({{3, 0}, {5, 90}, {7, 180}});
    clip.animation.edit().opacity = keys({{3, 1}});
    install();
    run(KeyframeEdits::resetKeyframes(state, clip.id, KeyframeProperty::rotation, at));
    ASSERT_TRUE(current().animation);
    EXPECT_TRUE(current().animation->rotation.empty());
    EXPECT_EQ(current().animation->opacity.keys.size(), 1u);
    EXPECT_DOUBLE_EQ(current().rotationDegrees, 0);
}

TEST_F(KeyframeFixture, EasingUnderThePlayheadFollowsTheSegmentRule) {
    // With both starts at 0, key times equal timeline times in this test.
    clip.sourceStart = 0;
    clip.timelineStart = 0;
    clip.animation = ClipAnimation{};
    // A segment's easing is stored on the key that begins it. Before the first key the first
    // segment counts and after the last key the last one, so both 0.5 and 5 give easeIn. The
    // spring on the final key begins no segment, and neither does the single rotation key.
    clip.animation.edit().centerX = keys({{1, 0.2}, {2, 0.8}});
    clip.animation.edit().centerX.keys[0].easing = KeyframeEasing::easeIn;
    clip.animation.edit().centerX.keys[1].easing = KeyframeEasing::spring;
    clip.animation.edit().rotation = keys({{0.5, 10}});
    install();
    EXPECT_EQ(KeyframeEdits::easingAtPlayhead(state, clip.id, 5), KeyframeEasing::easeIn);
    EXPECT_EQ(KeyframeEdits::easingAtPlayhead(state, clip.id, 0.5), KeyframeEasing::easeIn);

    // With one key left in each keyed track there is no segment, so no easing can be read or set.
    state.mainClips.edit(0).animation.edit().centerX = keys({{1, 0.2}});
    EXPECT_EQ(KeyframeEdits::easingAtPlayhead(state, clip.id, 1), std::nullopt);
    EXPECT_FALSE(KeyframeEdits::setEasingAtPlayhead(state, KeyframeEasing::snap, clip.id, 1).has_value());
}

TEST_F(KeyframeFixture, SettingTheEasingChangesTheSegmentInEveryKeyedTrack) {
    clip.sourceStart = 0;
    clip.timelineStart = 0;
    clip.animation = ClipAnimation{};
    clip.animation.edit().centerX = keys({{0, 0}, {2, 1}, {4, 0}});
    clip.animation.edit().rotation = keys({{1, 0}, {3, 90}});
    clip.animation.edit().opacity = keys({{0, 1}, {5, 0}});
    clip.animation.edit().width = keys({{0, 1}});
    install();
    // At 2.5 s the segments are 2 to 4 in centerX, 1 to 3 in rotation and 0 to 5 in opacity, and
    // the key that begins each one changes. The width track has a single key and thus no segment,
    // so it stays linear.
    run(KeyframeEdits::setEasingAtPlayhead(state, KeyframeEasing::easeOut, clip.id, 2.5));
    const ClipAnimation& a = *current().animation;
    EXPECT_EQ(a.centerX.keys[1].easing, KeyframeEasing::easeOut);
    EXPECT_EQ(a.centerX.keys[0].easing, KeyframeEasing::linear);
    EXPECT_EQ(a.rotation.keys[0].easing, KeyframeEasing::easeOut);
    EXPECT_EQ(a.opacity.keys[0].easing, KeyframeEasing::easeOut);
    EXPECT_EQ(a.width.keys[0].easing, KeyframeEasing::linear);
}

TEST_F(KeyframeFixture, JumpingSkipsKeysWithinHalfAFrameOfThePlayhead) {
    clip.sourceStart = 0;
    clip.timelineStart = 0;
    clip.animation = ClipAnimation{};
    // From 1.0 the key at 1.01 is too close to count, so jumping forward goes to 2.0. The key at
    // 20 lies past the end of the 10 s clip and is not offered as a target from 2.0.
    clip.animation.edit().rotation = keys({{0.5, 0}, {1.0, 10}, {1.01, 20}, {2.0, 30}, {20, 40}});
    install();
    struct Case {
        double playhead;
        bool forward;
        std::optional<double> target;
    } cases[] = {
        {1.0, true, 2.0}, {1.0, false, 0.5}, {2.0, true, std::nullopt}, {0.5, false, std::nullopt}, {0, true, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.playhead) + (c.forward ? " forward" : " back"));
        EXPECT_EQ(KeyframeEdits::jumpTarget(state, clip.id, KeyframeProperty::rotation, c.forward, c.playhead),
                  c.target);
        // Passing no property searches the keys of all of them. Only rotation is keyed here, so
        // the answers are the same.
        EXPECT_EQ(KeyframeEdits::jumpTarget(state, clip.id, std::nullopt, c.forward, c.playhead), c.target);
    }
    EXPECT_EQ(KeyframeEdits::jumpTarget(state, clip.id, KeyframeProperty::opacity, true, 0), std::nullopt);
}
