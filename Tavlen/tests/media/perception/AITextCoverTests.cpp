/*
 * Tests how a box around text in the source picture is carried to the canvas through crop, fit,
 * flip, rotation and placement. Input and result are both in fractions, the first of the source
 * picture and the second of the canvas, and there is no result when nothing stays visible. Each
 * test starts from the same plain clip and changes one property.
 */
#include "Tavlen/media/perception/AITextCover.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

// The picture has the size of the canvas the tests use, so an unchanged clip fills it and
// fractions carry over as they are.
EditClip clip1080() {
    EditClip c;
    MediaInfo info;
    info.duration = 10;
    info.displaySize = {1920, 1080};
    c.info = info;
    c.sourceDuration = 10;
    return c;
}

void expectBox(const std::optional<TimelineRect>& got, TimelineRect want, double tol = 1e-9) {
    // A failed ASSERT leaves this helper only, which keeps the lines below from reading an empty
    // optional while the calling test goes on.
    ASSERT_TRUE(got);
    EXPECT_NEAR(got->x, want.x, tol);
    EXPECT_NEAR(got->y, want.y, tol);
    EXPECT_NEAR(got->width, want.width, tol);
    EXPECT_NEAR(got->height, want.height, tol);
}

TEST(AITextCover, UncroppedFittedClipMapsOneToOne) {
    expectBox(textCoverBox({0.1, 0.8, 0.3, 0.1}, clip1080(), 1920, 1080), {0.1, 0.8, 0.3, 0.1});
}

TEST(AITextCover, CropHidesWhatLiesInIt) {
    EditClip c = clip1080();
    c.crop = ClipCrop{0, 0.2, 0, 0};
    EXPECT_FALSE(textCoverBox({0.3, 0.85, 0.3, 0.1}, c, 1920, 1080));
    // Half inside: only the visible half.
    const auto half = textCoverBox({0.3, 0.75, 0.3, 0.1}, c, 1920, 1080);
    ASSERT_TRUE(half);
    // The crop leaves 1920 x 864 pixels, fitted at full width from 0.1 to 0.9 of the height.
    EXPECT_NEAR(half->y, 0.85, 1e-9);
    EXPECT_NEAR(half->height, 0.05, 1e-9);
}

TEST(AITextCover, HorizontalFlipMirrorsAboutThePlacement) {
    EditClip c = clip1080();
    c.flippedHorizontally = true;
    // Mirroring gives x = 1 - 0.1 - 0.2 = 0.7; the vertical flip below gives y = 1 - 0.1 - 0.1 =
    // 0.8.
    expectBox(textCoverBox({0.1, 0.1, 0.2, 0.1}, c, 1920, 1080), {0.7, 0.1, 0.2, 0.1});
    c.flippedHorizontally = false;
    c.flippedVertically = true;
    expectBox(textCoverBox({0.1, 0.1, 0.2, 0.1}, c, 1920, 1080), {0.1, 0.8, 0.2, 0.1});
}

TEST(AITextCover, QuarterTurnSwapsThePixelSides) {
    EditClip c = clip1080();
    c.rotationDegrees = 90;
    // The box measures 384 x 108 pixels and is turned about the centre without being fitted again,
    // so the sides swap in pixels and are then divided by the canvas sides.
    const auto r = textCoverBox({0.4, 0.45, 0.2, 0.1}, c, 1920, 1080);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->width, 108.0 / 1920, 1e-9);
    EXPECT_NEAR(r->height, 384.0 / 1080, 1e-9);
    // Whole turns and a tiny angle count as no rotation. Really turning by 0.005 degrees would
    // widen the box by more than the 1e-9 allowed.
    for (double none : {360.0, 0.005, -720.0}) {
        c.rotationDegrees = none;
        expectBox(textCoverBox({0.4, 0.45, 0.2, 0.1}, c, 1920, 1080), {0.4, 0.45, 0.2, 0.1});
    }
}

TEST(AITextCover, PlacementOffTheCanvasMapsToNothing) {
    EditClip c = clip1080();
    // The placement's first two numbers are its centre: at 1.6 with width 1 it begins at 1.1, past
    // the right edge. At 1.0 it begins at 0.5, so the box runs from 0.9 to 1.1 and is cut at 1.
    c.placement = ClipPlacement{1.6, 0.5, 1, 1};
    EXPECT_FALSE(textCoverBox({0.0, 0.0, 0.05, 0.05}, c, 1920, 1080));
    // A placement half off the canvas keeps the part that stays on it.
    c.placement = ClipPlacement{1.0, 0.5, 1, 1};
    expectBox(textCoverBox({0.4, 0.4, 0.2, 0.2}, c, 1920, 1080), {0.9, 0.4, 0.1, 0.2});
}

}  // namespace
}  // namespace tavlen
