/*
 * Checks the edits of a clip's placement, rotation, opacity, crop and flips. placementEdit,
 * rotationEdit and opacityEdit build an edit that is applied to a state afterwards; the live
 * changes are called on a state directly. A value that has keys in the clip's animation goes into
 * a key when the playhead is on the clip, and otherwise into the static field. Key times here are
 * timeline times less 1, because the clip starts at 1.
 */
#include "model/edits/ClipTransformEdits.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct TransformFixture : OneClipTest {
    TransformFixture() : OneClipTest(makeClip(1, 10)) {}  // timeline 1 ... 11, source 0 ... 10
    // Has to run before install(), since it changes the fixture's clip and not the state. The
    // easeIn of these keys lets a test tell a kept key from a new one, which is linear.
    void keyPosition() {
        clip.animation = ClipAnimation{};
        clip.animation.edit().centerX.keys = {{1, 0.2, KeyframeEasing::easeIn}};
        clip.animation.edit().centerY.keys = {{1, 0.3, KeyframeEasing::easeIn}};
    }
};

}  // namespace

TEST(ClipTransformEdits, RangesOfEveryTypedValue) {
    struct Case {
        const char* what;
        double (*rule)(double);
        double in, out;
    } cases[] = {
        {"rotation", ClipTransformEdits::clampedRotation, 0.004, 0},
        {"rotation", ClipTransformEdits::clampedRotation, -0.009, 0},
        {"rotation", ClipTransformEdits::clampedRotation, -725, -360},
        {"rotation", ClipTransformEdits::clampedRotation, 400, 360},
        {"rotation", ClipTransformEdits::clampedRotation, kNaN, 0},
        {"rotation", ClipTransformEdits::clampedRotation, kInf, 0},
        {"rotation", ClipTransformEdits::clampedRotation, 45.5, 45.5},
        {"opacity", ClipTransformEdits::clampedOpacity, 1.7, 1},
        {"opacity", ClipTransformEdits::clampedOpacity, kNaN, 1},
        {"opacity", ClipTransformEdits::clampedOpacity, -kInf, 1},
        {"opacity", ClipTransformEdits::clampedOpacity, -0.2, 0},
        {"opacity", ClipTransformEdits::clampedOpacity, 0.25, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.in));
        EXPECT_DOUBLE_EQ(c.rule(c.in), c.out);
    }
}

// The centre is held to 0 ... 1 and the size to 0.02 ... 4. NaN gives the centred full size 0.5,
// 0.5, 1, 1, but infinity goes to the nearer limit, unlike in the rules for rotation and opacity.
TEST(ClipTransformEdits, PlacementLimits) {
    struct Case {
        double cx, cy, w, h;
        ClipPlacement out;
    } cases[] = {
        {0.5, 0.5, 0.01, 9, {0.5, 0.5, 0.02, 4}},
        {-0.3, 1.4, 1, 1, {0, 1, 1, 1}},
        {0, 0, 0.02, 4, {0, 0, 0.02, 4}},
        {kNaN, kNaN, kNaN, kNaN, {0.5, 0.5, 1, 1}},
        {kInf, -kInf, kInf, -kInf, {1, 0, 4, 0.02}},
    };
    for (const Case& c : cases) EXPECT_EQ(ClipTransformEdits::clampedPlacement(c.cx, c.cy, c.w, c.h), c.out);
}

TEST_F(TransformFixture, ATypedPlacementWithinHalfAPixelOfTheFitOneIsTheFitItself) {
    install();
    struct Case {
        double dx;
        bool stored;
    } cases[] = {{0.2 / 1920, false}, {0.49 / 1920, false}, {0.6 / 1920, true}, {10.0 / 1920, true}};
    for (const Case& c : cases) {
        // A placement unlike the fit is put in first, so an empty one afterwards proves that the
        // edit removed it. Offsets are fractions of the 1920 px width: 0.49 px counts as the fit,
        // 0.6 px is stored.
        state.mainClips.edit(0).placement = ClipPlacement{0.1, 0.1, 0.3, 0.3};
        run(ClipTransformEdits::placementEdit(state, clip.id, 0.5 + c.dx, 0.5, 1, 1, at));
        SCOPED_TRACE(c.dx * 1920);
        EXPECT_EQ(current().placement.has_value(), c.stored);
    }
    // A drag stores what the canvas sends, without the sub-pixel rule.
    ClipTransformEdits::livePlacementChange(state, clip.id, 0.5 + 0.2 / 1920, 0.5, 1, 1, at.time)(state);
    ASSERT_TRUE(current().placement);
    EXPECT_DOUBLE_EQ(current().placement->centerX, 0.5 + 0.2 / 1920);
}

TEST_F(TransformFixture, KeyedPositionWritesAKeyOnlyWhenThePlayheadIsOnTheClip) {
    keyPosition();
    install();
    // 2 ms before the clip's start the playhead is off the clip, so only the static placement
    // changes; 0.5 ms before still counts as on it.
    run(ClipTransformEdits::placementEdit(state, clip.id, 0.7, 0.4, 0.5, 0.5, {1 - 0.002, 1920, 1080}));
    EXPECT_EQ(current().animation->centerX.keys.size(), 1u);
    EXPECT_EQ(current().placement, (ClipPlacement{0.7, 0.4, 0.5, 0.5}));

    install();
    run(ClipTransformEdits::placementEdit(state, clip.id, 0.7, 0.4, 0.5, 0.5, {1 - 0.0005, 1920, 1080}));
    EXPECT_EQ(current().animation->centerX.keys.size(), 2u);
    // The new key lies before the one at 1, so it comes first. Its time stays slightly negative,
    // 0.9995 - 1 = -0.0005, and is not raised to 0.
    const Keyframe& added = current().animation->centerX.keys[0];
    EXPECT_NEAR(added.time, -0.0005, 1e-12);
    EXPECT_DOUBLE_EQ(added.value, 0.7);
    EXPECT_EQ(added.easing, KeyframeEasing::linear);
    // Scale is not keyed, so the static placement carries the size.
    EXPECT_EQ(current().placement, (ClipPlacement{0.7, 0.4, 0.5, 0.5}));
}

TEST_F(TransformFixture, WithPositionAndScaleKeyedTheStaticPlacementStays) {
    keyPosition();
    clip.animation.edit().width.keys = {{1, 0.5}};
    clip.animation.edit().height.keys = {{1, 0.5}};
    clip.placement = ClipPlacement{0.1, 0.1, 0.1, 0.1};
    install();
    run(ClipTransformEdits::placementEdit(state, clip.id, 0.7, 0.4, 0.6, 0.8, at));  // key time 1
    // Centre and size both went into keys, so the static placement keeps its old value.
    EXPECT_EQ(current().placement, (ClipPlacement{0.1, 0.1, 0.1, 0.1}));
    const ClipAnimation& a = *current().animation;
    EXPECT_EQ(a.centerX.keys, (std::vector<Keyframe>{{1, 0.7, KeyframeEasing::easeIn}}));  // updated, easing kept
    EXPECT_DOUBLE_EQ(a.width.keys[0].value, 0.6);
    EXPECT_DOUBLE_EQ(a.height.keys[0].value, 0.8);
}

TEST_F(TransformFixture, AKeyIsUpdatedWithinHalfAFrameElseAppendedInOrder) {
    state.frameRate = ProjectFrameRate::fps30;
    struct Case {
        double keyOffset;
        std::size_t keys;
    } cases[] = {{0.016, 1}, {0.017, 2}, {-0.017, 2}};
    // Half a frame at 30 fps is 1/60 s, about 0.0167 s. The playhead is at key time 1, so a key
    // 0.016 s away is updated, while one 0.017 s away on either side stays beside a new key.
    for (const Case& c : cases) {
        clip.animation = ClipAnimation{};
        clip.animation.edit().rotation.keys = {{1 + c.keyOffset, 10, KeyframeEasing::spring}};
        install();
        run(ClipTransformEdits::rotationEdit(state, clip.id, 30, at.time));
        const auto& k = current().animation->rotation.keys;
        SCOPED_TRACE(c.keyOffset);
        ASSERT_EQ(k.size(), c.keys);
        EXPECT_TRUE(std::is_sorted(k.begin(), k.end(), [](auto& a, auto& b) { return a.time < b.time; }));
        // The key written by the edit is the one with value 30; the old one had 10. An updated key
        // keeps its spring easing.
        for (const Keyframe& key : k)
            if (key.value == 30) {
                EXPECT_EQ(key.easing, c.keys == 1 ? KeyframeEasing::spring : KeyframeEasing::linear);
            }
        EXPECT_DOUBLE_EQ(current().rotationDegrees, 0);
    }
}

TEST_F(TransformFixture, KeyedRotationOutsideTheClipChangesTheStaticValue) {
    clip.animation = ClipAnimation{};
    clip.animation.edit().rotation.keys = {{1, 10}};
    install();
    // Time 20 lies past the clip's end at 11, so the key keeps its 10 and the static rotation
    // takes the clamped value.
    run(ClipTransformEdits::rotationEdit(state, clip.id, -725, 20));
    EXPECT_DOUBLE_EQ(current().rotationDegrees, -360);
    EXPECT_EQ(current().animation->rotation.keys, (std::vector<Keyframe>{{1, 10, KeyframeEasing::linear}}));
    // The animation exists but has no opacity keys, so the static opacity is written even with the
    // playhead on the clip.
    run(ClipTransformEdits::opacityEdit(state, clip.id, 1.7, 2));
    EXPECT_DOUBLE_EQ(current().opacity, 1);
    EXPECT_FALSE(ClipTransformEdits::opacityEdit(state, platform::Uuid::random(), 0.5, 2).has_value());
}

TEST_F(TransformFixture, AnEditBuiltEarlierFindsItsClipByIDAndSkipsAGoneOne) {
    install();
    const auto edit = ClipTransformEdits::rotationEdit(state, clip.id, 15, at.time);
    TimelineState moved;
    // The clip now sits in an overlay lane of another state, so the edit cannot rely on the track
    // or index it had when the edit was built.
    moved.overlayTracks = {laneOf({clip})};
    (*edit)(moved);
    EXPECT_DOUBLE_EQ(moved.overlayTracks[0].clips[0].rotationDegrees, 15);
    TimelineState empty;
    (*edit)(empty);
    EXPECT_EQ(empty, TimelineState{});
}

TEST_F(TransformFixture, CropFlipsAndReset) {
    install();
    // A crop of zero on all sides is stored as no crop.
    ClipTransformEdits::liveCropChange(clip.id, ClipCrop{0, 0, 0, 0})(state);
    EXPECT_FALSE(current().crop.has_value());
    ClipTransformEdits::liveCropChange(clip.id, ClipCrop{0.1, 0, 0, 0})(state);
    EXPECT_TRUE(current().crop.has_value());
    ClipTransformEdits::setFlips(state, true, std::nullopt, clip.id);
    EXPECT_TRUE(current().flippedHorizontally);
    EXPECT_FALSE(current().flippedVertically);

    EditClip& c = state.mainClips.edit(0);
    c.presetAnimation.entrance = ClipPresetKind::rise;
    c.presetAnimation.exit = ClipPresetKind::pop;
    c.animation = ClipAnimation{};
    c.animation.edit().opacity.keys = {{1, 0.5}};
    c.rotationDegrees = 20;
    c.opacity = 0.3;
    c.placement = ClipPlacement{0.1, 0.2, 0.3, 0.4};
    c.markers = {ClipMarker{}};
    // Reset clears the keys, placement, crop, rotation, flips and opacity but has to leave the
    // entrance and exit presets and the markers, which are set above to prove it.
    ClipTransformEdits::resetTransform(state, clip.id);
    EXPECT_FALSE(current().animation || current().placement || current().crop);
    EXPECT_DOUBLE_EQ(current().rotationDegrees, 0);
    EXPECT_DOUBLE_EQ(current().opacity, 1);
    EXPECT_FALSE(current().flippedHorizontally);
    EXPECT_EQ(current().presetAnimation.entrance, ClipPresetKind::rise);
    EXPECT_EQ(current().presetAnimation.exit, ClipPresetKind::pop);
    EXPECT_EQ(current().markers.size(), 1u);
}
