/*
 * Checks how a clip's stored entrance and exit presets become time windows and then a picture
 * transform. Clips are built with chosen kinds and video fade lengths, presetTimes resolves them
 * into a preset with a clamped window, and that preset is asked for transforms or sample times.
 * The expected numbers are written out by hand, so a changed curve or clamp fails a named row.
 */
#include "model/timeline/EditClip.h"
#include "model/timeline/ResolvedClipPreset.h"

#include <gtest/gtest.h>

using namespace tavlen;

namespace {
EditClip clipWithPresets(ClipPresetKind in, ClipPresetKind out, double fadeIn, double fadeOut, double length = 10,
                         double intensity = 1) {
    EditClip c;
    c.sourceURL = "file:///media/a.mov";
    c.sourceDuration = length;
    c.videoFadeInDuration = fadeIn;
    c.videoFadeOutDuration = fadeOut;
    c.presetAnimation = {in, out, intensity};
    return c;
}
}  // namespace

TEST(FadeWindow, ClampedToLength) {
    struct Case {
        FadeWindow in;
        double length;
        FadeWindow expected;
    };
    // Negative, NaN and very short (0.0005 s) fades become 0, and a clip of zero length has no
    // room for either fade.
    const Case cases[] = {
        {{1, 2}, 10, {1, 2}},
        {{3, 1}, 2, {2.0 * 2 / 3, 1.0 * 2 / 3}},  // capped to 2 and 1, then scaled by 2/3
        {{-1, 0.0005}, 5, {0, 0}},
        {{1, 1}, 0, {0, 0}},
        {{std::numeric_limits<double>::quiet_NaN(), 1}, 5, {0, 1}},
    };
    for (const auto& c : cases) {
        const FadeWindow got = c.in.clamped(c.length);
        EXPECT_NEAR(got.fadeIn, c.expected.fadeIn, 1e-12);
        EXPECT_NEAR(got.fadeOut, c.expected.fadeOut, 1e-12);
    }
}

TEST(ClipPreset, ResolvesWindowsFromVideoFades) {
    // 2 s clip with 2 s fades on both ends shrinks to 1 s windows.
    const auto both = presetTimes(clipWithPresets(ClipPresetKind::rise, ClipPresetKind::fade, 2, 2, 2), false, false);
    EXPECT_EQ(both.entrance, ClipPresetKind::rise);
    EXPECT_DOUBLE_EQ(both.window.fadeIn, 1);
    EXPECT_DOUBLE_EQ(both.window.fadeOut, 1);

    // The first flag drops the entrance together with its window; the exit keeps its full second.
    const auto ignored = presetTimes(clipWithPresets(ClipPresetKind::pop, ClipPresetKind::zoom, 1, 1), true, false);
    EXPECT_EQ(ignored.entrance, ClipPresetKind::none);
    EXPECT_EQ(ignored.window.fadeIn, 0);
    EXPECT_EQ(ignored.exit, ClipPresetKind::zoom);
    EXPECT_EQ(ignored.window.fadeOut, 1);

    // A stored fade with kind none gives no window.
    const auto noneIn = presetTimes(clipWithPresets(ClipPresetKind::none, ClipPresetKind::fade, 1, 1), false, false);
    EXPECT_EQ(noneIn.window.fadeIn, 0);
    EXPECT_TRUE(presetTimes(clipWithPresets(ClipPresetKind::none, ClipPresetKind::none, 1, 1), false, false).isNone());
    // Intensity is capped at 1, so a stored 1.7 resolves to 1.
    EXPECT_EQ(presetTimes(clipWithPresets(ClipPresetKind::fade, ClipPresetKind::none, 1, 0, 10, 1.7), false, false)
                  .intensity,
              1);
}

TEST(ClipPreset, TransformTable) {
    struct Case {
        const char* name;
        ClipPresetKind in, out;
        double intensity;
        // Whether the clip fills the canvas. Rise and pop then start above full size so that no
        // edge shows: a rise scaled to 1.1 gains 0.05 of its height at the top, which is exactly
        // what its 0.05 offset uses up.
        bool covers;
        // Seconds from the clip's own start; the clips here last 10 s, so 10 is the very end of an
        // exit.
        double t;
        double opacity, offsetY, scale, wipe;
        // Outside its window a wipe reports 0 although the whole picture shows, so wipe has to be
        // read together with this flag.
        bool revealsFully;
    };
    const Case cases[] = {
        {"fade start", ClipPresetKind::fade, ClipPresetKind::none, 1, false, 0, 0, 0, 1, 0, true},
        {"fade half", ClipPresetKind::fade, ClipPresetKind::none, 1, false, 0.5, 0.5, 0, 1, 0, true},
        {"fade done", ClipPresetKind::fade, ClipPresetKind::none, 1, false, 1, 1, 0, 1, 0, true},
        {"rise start", ClipPresetKind::rise, ClipPresetKind::none, 1, false, 0, 0, 0.16, 1, 0, true},
        {"rise covering", ClipPresetKind::rise, ClipPresetKind::none, 1, true, 0, 0, 0.05, 1.1, 0, true},
        {"pop start", ClipPresetKind::pop, ClipPresetKind::none, 1, false, 0, 0, 0, 0.65, 0, true},
        {"pop covering", ClipPresetKind::pop, ClipPresetKind::none, 1, true, 0, 0, 0, 1.18, 0, true},
        {"zoom exit end", ClipPresetKind::none, ClipPresetKind::zoom, 0.5, false, 10, 0, 0, 1.06, 0, true},
        {"wipe half", ClipPresetKind::wipe, ClipPresetKind::none, 1, false, 0.5, 1, 0, 1, 0.5, false},
        {"wipe outside", ClipPresetKind::wipe, ClipPresetKind::none, 1, false, 5, 1, 0, 1, 0, true},
    };
    for (const auto& c : cases) {
        const auto r = presetTimes(clipWithPresets(c.in, c.out, 1, 1, 10, c.intensity), false, false);
        const auto x = r.transform(c.t, 10, c.covers);
        EXPECT_NEAR(x.opacity, c.opacity, 1e-12) << c.name;
        EXPECT_NEAR(x.offsetY, c.offsetY, 1e-12) << c.name;
        EXPECT_NEAR(x.scale, c.scale, 1e-12) << c.name;
        EXPECT_NEAR(x.wipe, c.wipe, 1e-12) << c.name;
        EXPECT_EQ(x.revealsFully, c.revealsFully) << c.name;
    }
}

TEST(ClipPreset, PopOvershootsThenSettles) {
    const auto r = presetTimes(clipWithPresets(ClipPresetKind::pop, ClipPresetKind::none, 1, 0), false, false);
    double peak = 0, lowestCovering = 10;
    for (int i = 0; i <= 100; ++i) {
        peak = std::max(peak, r.transform(i / 100.0, 10, false).scale);
        lowestCovering = std::min(lowestCovering, r.transform(i / 100.0, 10, true).scale);
    }
    EXPECT_GT(peak, 1.0);
    EXPECT_GE(lowestCovering, 1.0);
    EXPECT_DOUBLE_EQ(r.transform(1, 10, false).scale, 1);
}

TEST(ClipPreset, AppliedMovesFrameAboutItsCentre) {
    ClipPresetTransform t;
    const TimelineRect frame{10, 20, 100, 50};
    EXPECT_EQ(t.applied(frame), frame);
    t.scale = 2;
    t.offsetY = 0.1;
    const TimelineRect moved = t.applied(frame);
    EXPECT_DOUBLE_EQ(moved.width, 200);
    EXPECT_DOUBLE_EQ(moved.height, 100);
    // The centre starts at x = 10 + 50 = 60 and y = 20 + 25 = 45. The offset is a share of the
    // unscaled height, 0.1 * 50 = 5, not of the doubled one.
    EXPECT_DOUBLE_EQ(moved.x, 60 - 100);
    EXPECT_DOUBLE_EQ(moved.y, 45 + 5 - 50);
}

TEST(ClipPreset, SampleTimesOfPopEntrance) {
    const auto r = presetTimes(clipWithPresets(ClipPresetKind::pop, ClipPresetKind::none, 0.5, 0), false, false);
    const auto times = r.sampleTimes(3, 10, ProjectFrameRate::fps30);
    // Two window edges, then the frames strictly inside: 0.5 s at 30 fps is 15 frame steps, which
    // leaves 14 inner times. The edges come first, so the list is not in time order.
    ASSERT_EQ(times.size(), 2u + 14u);
    EXPECT_EQ(times[0], 3);
    EXPECT_EQ(times[1], 3.5);
    EXPECT_NEAR(times[2], 3 + 1.0 / 30, 1e-12);
    const auto fade = presetTimes(clipWithPresets(ClipPresetKind::fade, ClipPresetKind::fade, 0.5, 1), false, false);
    // A fade needs no inner times, as its opacity runs in a straight line. The exit window begins
    // at 10 - 1 = 9.
    EXPECT_EQ(fade.sampleTimes(0, 10, ProjectFrameRate::fps30), (std::vector<double>{0, 0.5, 9, 10}));
}

TEST(ClipPreset, MotionAnimationAndCoverQueries) {
    auto rise = clipWithPresets(ClipPresetKind::rise, ClipPresetKind::none, 1, 0);
    EXPECT_TRUE(rise.hasMotionPreset());
    EXPECT_TRUE(isAnimated(rise));
    rise.isAudioOnly = true;
    EXPECT_FALSE(rise.hasMotionPreset());
    EXPECT_FALSE(clipWithPresets(ClipPresetKind::fade, ClipPresetKind::fade, 1, 1).hasMotionPreset());
    EXPECT_FALSE(clipWithPresets(ClipPresetKind::zoom, ClipPresetKind::none, 0.0005, 0).hasMotionPreset());

    // The display window applies kinds before clamping.
    const auto w = presetFadeWindow(clipWithPresets(ClipPresetKind::none, ClipPresetKind::fade, 3, 3, 4));
    // Dropping the entrance first leaves 3 s, which fits in the 4 s clip. Clamping 3 and 3 first
    // would have scaled the exit to 2.
    EXPECT_EQ(w.fadeIn, 0);
    EXPECT_EQ(w.fadeOut, 3);

    EditClip plain = clipWithPresets(ClipPresetKind::none, ClipPresetKind::none, 0, 0);
    // With no placement set the clip counts as filling the canvas; a canvas without width or a NaN
    // rotation must answer false.
    EXPECT_TRUE(placementCoversCanvas(plain, 1920, 1080));
    EXPECT_FALSE(placementCoversCanvas(plain, 0, 1080));
    plain.rotationDegrees = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(placementCoversCanvas(plain, 1920, 1080));
}
