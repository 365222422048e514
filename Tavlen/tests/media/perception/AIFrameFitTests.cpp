/*
 * Checks how a clip is cropped and placed to fill a canvas, and how its present framing is
 * measured. cropFor turns a visible rectangle into edge insets, fill works out a crop and, where
 * the crop alone is not enough, a placement, and measure reports scale, stretch and coverage.
 * Insets are limited to 0.45 a side, and the placement has to make up for whatever that limit
 * leaves visible.
 */
#include "Tavlen/media/perception/AIFrameFit.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

// The display size gives fill and measure the source's aspect. A default EditClip has no info,
// which the refusal test below relies on.
EditClip clipOfSize(double w, double h) {
    EditClip c;
    MediaInfo info;
    info.duration = 10;
    info.displaySize = {w, h};
    c.info = info;
    c.sourceDuration = 10;
    return c;
}

TEST(AIFrameFit, CropInsetsOfAVisibleRectangle) {
    EXPECT_FALSE(AIFrameFit::cropFor({0, 0, 1, 1}));
    const auto c = AIFrameFit::cropFor({0.1, 0.6, 0.8, 0.4});
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->top, 0.45);  // 0.6 cut to the limit
    // The far insets are what remains: 1 - 0.6 - 0.4 = 0 at the bottom and 1 - 0.1 - 0.8 = 0.1
    // trailing.
    EXPECT_NEAR(c->bottom, 0, 1e-12);
    EXPECT_DOUBLE_EQ(c->leading, 0.1);
    EXPECT_NEAR(c->trailing, 0.1, 1e-12);
    // A rectangle reaching past the edges gives no negative inset.
    EXPECT_FALSE(AIFrameFit::cropFor({-0.1, -0.1, 1.2, 1.2}));
}

TEST(AIFrameFit, FillingTheSameAspectChangesNothing) {
    const auto f = AIFrameFit::fill(clipOfSize(1920, 1080), 1920, 1080, {0, 0, 1, 1}, {0.5, 0.5});
    // Needing no change is still a result, with crop and placement empty. An empty optional is
    // kept for input that cannot be fitted.
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->crop);
    EXPECT_FALSE(f->placement);
    EXPECT_TRUE(f->replacesMotion);
    EXPECT_TRUE(f->follow.empty());
}

TEST(AIFrameFit, FillingAPortraitCanvasFromLandscape) {
    const EditClip clip = clipOfSize(1920, 1080);
    const auto centred = AIFrameFit::fill(clip, 1080, 1920, {0, 0, 1, 1}, {0.5, 0.5});
    ASSERT_TRUE(centred && centred->crop);
    // At full height a 9:16 window is 607.5 of 1920 pixels wide, or 0.31640625. Centred, it leaves
    // 0.341796875 on each side.
    EXPECT_NEAR(centred->crop->leading, 0.341796875, 1e-12);
    EXPECT_NEAR(centred->crop->trailing, 0.341796875, 1e-12);
    EXPECT_FALSE(centred->placement);

    // Pushed against the right edge: the left inset is cut to 0.45, so the picture reaches
    // past the canvas's left edge.
    const auto right = AIFrameFit::fill(clip, 1080, 1920, {0, 0, 1, 1}, {0.95, 0.5});
    ASSERT_TRUE(right && right->crop && right->placement);
    EXPECT_DOUBLE_EQ(right->crop->leading, 0.45);
    EXPECT_NEAR(right->crop->trailing, 0, 1e-12);
    // The crop leaves 0.55 of the width where 0.3164 fills the canvas, so the placement is 0.55 /
    // 0.3164 = 1.7383 wide. Its right edge stays at 1, which puts the centre at 1 - 1.7383 / 2 =
    // 0.1309.
    EXPECT_NEAR(right->placement->centerX, 0.1309, 1e-4);
    EXPECT_NEAR(right->placement->width, 1.7383, 1e-4);
    EXPECT_NEAR(right->placement->centerY, 0.5, 1e-12);
    EXPECT_NEAR(right->placement->height, 1, 1e-12);
}

TEST(AIFrameFit, FillNeedsMediaFactsAndARegion) {
    // In turn: no media info, a region of zero width, and a canvas of zero width. Each gives no
    // framing.
    EXPECT_FALSE(AIFrameFit::fill(EditClip{}, 1920, 1080, {0, 0, 1, 1}, {0.5, 0.5}));
    EXPECT_FALSE(AIFrameFit::fill(clipOfSize(1920, 1080), 1920, 1080, {0, 0, 0, 1}, {0.5, 0.5}));
    EXPECT_FALSE(AIFrameFit::fill(clipOfSize(1920, 1080), 0, 1080, {0, 0, 1, 1}, {0.5, 0.5}));
}

TEST(AIFrameFit, MeasureScaleAndStretch) {
    EditClip clip = clipOfSize(1920, 1080);
    const auto plain = AIFrameFit::measure(clip, 1920, 1080);
    EXPECT_TRUE(plain.untouched);
    EXPECT_TRUE(plain.fillsFrame);
    EXPECT_DOUBLE_EQ(plain.scale, 1);
    EXPECT_FALSE(plain.stretched);

    clip.placement = ClipPlacement{0.5, 0.5, 1.01, 1};
    auto m = AIFrameFit::measure(clip, 1920, 1080);
    EXPECT_DOUBLE_EQ(m.scale, 1.01);
    EXPECT_FALSE(m.stretched);  // 0.01 is not above 0.0101
    EXPECT_FALSE(m.untouched);
    clip.placement = ClipPlacement{0.5, 0.5, 1.02, 1};
    // The sides now differ by 0.02, which is above one percent of the larger, 0.0102.
    EXPECT_TRUE(AIFrameFit::measure(clip, 1920, 1080).stretched);

    clip.placement = ClipPlacement{0.25, 0.5, 0.5, 0.5};
    m = AIFrameFit::measure(clip, 1920, 1080);
    EXPECT_FALSE(m.fillsFrame);
    EXPECT_DOUBLE_EQ(m.centerX, 0.25);

    EditClip cropped = clipOfSize(1920, 1080);
    // An inset this small counts as rounding noise, so the clip is still untouched.
    cropped.crop = ClipCrop{1e-13, 0, 0, 0};
    EXPECT_TRUE(AIFrameFit::measure(cropped, 1920, 1080).untouched);
    cropped.crop = ClipCrop{0.1, 0, 0, 0};
    EXPECT_FALSE(AIFrameFit::measure(cropped, 1920, 1080).untouched);
}

}  // namespace
}  // namespace tavlen
