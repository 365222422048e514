// Placement of subtitle blocks on the reference frame: margins from the style or the block's
// layout, the reverse step from a rectangle, the line capacity and the measured box of a text.
#include "Tavlen/media/subtitles/SubtitleFontScale.h"
#include "Tavlen/media/subtitles/SubtitleFrameGeometry.h"
#include "Tavlen/tests/media/MediaTestApp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavlen {
namespace {

// Checks how a subtitle block's place is worked out on a 1920 × 1080 frame and how much room its
// text gets. The geometry tests pass the block height in by hand, so they measure no text, while
// the capacity and line box tests depend on fonts and call mediatest::app() first. Expected
// margins come from the 60 and 80 set here, or from the default style where a test uses it.
// Geometry is built on a 960 × 540 box, so every box length doubles on its way to a layout margin.
BurnInStyle styleAt(SubtitlePosition position) {
    BurnInStyle s = BurnInStyle::defaultStyle();
    s.position = position;
    s.marginVertical = 60;
    s.marginHorizontal = 80;
    return s;
}

TEST(SubtitleFrameGeometry, ResolvedLayoutFollowsThePositionsRow) {
    struct Case {
        SubtitlePosition position;
        double blockHeight;  // box units of a 960 × 540 box (half the reference)
        std::int64_t bottom;
    };
    const Case cases[] = {
        {SubtitlePosition::bottomLeft, 50, 60},
        {SubtitlePosition::middleCenter, 50, 490},   // (1080 - 100) / 2
        {SubtitlePosition::topRight, 50, 920},       // 1080 - 60 - 100
        {SubtitlePosition::topCenter, 600, 0},       // taller than the frame: clamped at 0
        {SubtitlePosition::middleRight, 50.25, 490},  // 489.75 rounds to 490
    };
    for (const Case& c : cases) {
        // The height doubles before it enters the margin: 50 becomes 100 and 50.25 becomes 100.5.
        // A bottom position ignores the height and keeps 60, while topCenter works out as 1080 -
        // 60 - 1200 = -180 and is raised to 0.
        const SubtitleFrameGeometry g{QSizeF(960, 540), styleAt(c.position), std::nullopt, c.blockHeight};
        const SubtitleLayout l = g.resolvedLayout();
        EXPECT_EQ(l.marginBottom, c.bottom) << rawValue(c.position);
        EXPECT_EQ(l.marginLeft, 80);
        EXPECT_EQ(l.marginRight, 80);
        EXPECT_EQ(l.fontScale, 1.0);
    }
    const SubtitleLayout own(10, 20, 30, 1.5);
    // A block's own layout wins untouched; position and height would have given 1080 - 60 - 160 =
    // 860. The extra parentheses are needed because the macro would otherwise split its arguments
    // at the commas inside the braces.
    EXPECT_EQ((SubtitleFrameGeometry{QSizeF(960, 540), styleAt(SubtitlePosition::topLeft), own, 80}.resolvedLayout()), own);
}

TEST(SubtitleFrameGeometry, LayoutForARectangleNeverGoesNegative) {
    const SubtitleFrameGeometry g{QSizeF(960, 540), BurnInStyle::defaultStyle(), std::nullopt, 0};
    const SubtitleLayout inside = g.layoutFor(QRectF(40, 400, 800, 60), 1.2);
    EXPECT_EQ(inside.marginLeft, 80);
    EXPECT_EQ(inside.marginRight, 240);   // (960 - 840) × 2
    EXPECT_EQ(inside.marginBottom, 160);  // (540 - 460) × 2
    EXPECT_DOUBLE_EQ(inside.fontScale, 1.2);
    // This rectangle passes three edges: left is -50 × 2 = -100, right (960 - 1050) × 2 = -180 and
    // bottom (540 - 580) × 2 = -80. All three end at 0, and the font scale is held between 0.3 and
    // 3.0.
    const SubtitleLayout outside = g.layoutFor(QRectF(-50, 500, 1100, 80), 5);
    EXPECT_EQ(outside.marginLeft, 0);
    EXPECT_EQ(outside.marginRight, 0);
    EXPECT_EQ(outside.marginBottom, 0);
    EXPECT_DOUBLE_EQ(outside.fontScale, 3.0);
    EXPECT_DOUBLE_EQ(g.layoutFor(QRectF(0, 0, 10, 10), 0.1).fontScale, 0.3);
    // NaN compares false with everything, so it can slip through a plain range check, and
    // converting it to an integer margin is undefined in C++. Only finiteness is required of the
    // scale, not a particular value.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const SubtitleLayout broken = g.layoutFor(QRectF(nan, nan, nan, nan), nan);
    EXPECT_EQ(broken.marginLeft, 0);
    EXPECT_EQ(broken.marginBottom, 0);
    EXPECT_TRUE(std::isfinite(broken.fontScale));
    // An unmeasurable block height still gives finite margins.
    const SubtitleFrameGeometry tall{QSizeF(960, 540), styleAt(SubtitlePosition::topLeft), std::nullopt,
                                     std::numeric_limits<double>::infinity()};
    // A top position is used because there the height enters the margin: 1080 - 60 minus infinity
    // must end at 0.
    EXPECT_EQ(tall.resolvedLayout().marginBottom, 0);
}

TEST(SubtitleFrameGeometry, LineCapacity) {
    mediatest::app();
    BurnInStyle s = BurnInStyle::defaultStyle();
    s.fontSize = 50;
    // (1920 - 20) / 50 x 0.95 = 36.1 for a largest font scale of 1; the installed faces give their own.
    const double largest = SubtitleFontScale::largestScale(s);
    // The capacity is inversely proportional to this scale, so multiplying by it below cancels the
    // installed fonts and leaves 36.1 on any machine.
    ASSERT_GT(largest, 0.3);
    EXPECT_NEAR(SubtitleFrameGeometry::lineCapacity(s, SubtitleLayout(10, 10, 0, 1), 1920, 1080) * largest, 36.1, 1e-9);
    // Room for an enlarged spoken word: the capacity over 1 + (scale - 1) x 0.5.
    struct Lit {
        std::optional<double> scale;
        double divisor;
    };
    const double plain = SubtitleFrameGeometry::lineCapacity(s, std::nullopt, 1920, 1080);
    // A scale of 1.3 gives 1 + 0.3 × 0.5 = 1.15. No highlight and a highlight of scale 1 must both
    // leave the capacity unchanged.
    for (const Lit& c : std::vector<Lit>{{std::nullopt, 1}, {1.0, 1}, {2.0, 1.5}, {1.3, 1.15}, {3.0, 2}}) {
        std::optional<SubtitleWordHighlight> highlight;
        if (c.scale) {
            highlight = SubtitleWordHighlight{};
            highlight->scale = *c.scale;
        }
        EXPECT_NEAR(SubtitleFrameGeometry::lineCapacity(s, std::nullopt, 1920, 1080, highlight), plain / c.divisor, 1e-9)
            << c.divisor;
    }
    // A layout's font scale shrinks the room as the font grows.
    EXPECT_NEAR(SubtitleFrameGeometry::lineCapacity(s, SubtitleLayout(10, 10, 0, 2), 1920, 1080) * largest, 36.1 / 2, 1e-9);
    // A zero width, height or font size gives no usable limit, so the capacity is infinite instead
    // of zero or NaN.
    EXPECT_EQ(SubtitleFrameGeometry::lineCapacity(s, std::nullopt, 0, 1080), std::numeric_limits<double>::infinity());
    EXPECT_EQ(SubtitleFrameGeometry::lineCapacity(s, std::nullopt, 1920, 0), std::numeric_limits<double>::infinity());
    s.fontSize = 0;
    EXPECT_EQ(SubtitleFrameGeometry::lineCapacity(s, std::nullopt, 1920, 1080), std::numeric_limits<double>::infinity());
}

class SubtitleLineBoxTest : public ::testing::Test {
protected:
    void SetUp() override { mediatest::app(); }
};

TEST_F(SubtitleLineBoxTest, BlankTextsMeasureAsAbsent) {
    const BurnInStyle s = BurnInStyle::defaultStyle();
    for (const char* text : {"", "   ", "\n\n"}) EXPECT_FALSE(SubtitleLineBox::measure(text, s, std::nullopt, 1920, 1080)) << text;
}

TEST_F(SubtitleLineBoxTest, BoxSitsAboveTheBottomMarginAndGrowsWithLines) {
    BurnInStyle s = BurnInStyle::defaultStyle();
    // Outline and shadow both enlarge the measured box, so they are zeroed to leave the bare text
    // height.
    s.outlineWidth = 0;
    s.shadowOffset = 0;
    const auto one = SubtitleLineBox::measure("Hello there", s, std::nullopt, 1920, 1080);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->lineCount, 1);
    // One line of one face is the font size high, its bottom on the 60-unit margin.
    EXPECT_NEAR(one->rect.height() * 1080, s.fontSize, 1e-6);
    // The rectangle is in fractions of the frame with y running down, hence the factor 1080 and a
    // bottom edge at 1020.
    EXPECT_NEAR(one->rect.bottom() * 1080, 1080 - 60, 1e-6);
    EXPECT_NEAR(one->rect.center().x(), 0.5, 1e-9);
    const auto two = SubtitleLineBox::measure("Hello\nthere", s, std::nullopt, 1920, 1080);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->lineCount, 2);
    EXPECT_NEAR(two->rect.height() * 1080, 2 * s.fontSize, 1e-6);
    // A zero video size measures on the 1920 × 1080 frame.
    EXPECT_EQ(SubtitleLineBox::measure("Hello there", s, std::nullopt, 0, 0), one);
}

TEST_F(SubtitleLineBoxTest, SmallBlocksSitAtTheTopOfA24UnitArea) {
    BurnInStyle s = BurnInStyle::defaultStyle();
    s.fontSize = 20;
    s.outlineWidth = 0;
    s.shadowOffset = 0;
    const auto box = SubtitleLineBox::measure("tiny", s, std::nullopt, 1920, 1080);
    ASSERT_TRUE(box);
    // Set straight on the margin, a 20-unit line would start at 1000; the 24-unit area moves its
    // top up to 996.
    EXPECT_NEAR(box->rect.top() * 1080, 1080 - 60 - 24, 1e-6);
}

TEST_F(SubtitleLineBoxTest, LayoutCentresEvenForASidePositionAndOutlineGrowsTheBox) {
    BurnInStyle s = styleAt(SubtitlePosition::bottomLeft);
    s.outlineWidth = 0;
    s.shadowOffset = 0;
    const auto left = SubtitleLineBox::measure("Left", s, std::nullopt, 1920, 1080);
    ASSERT_TRUE(left);
    EXPECT_NEAR(left->rect.left() * 1920, 80, 1e-6);
    const auto laidOut = SubtitleLineBox::measure("Left", s, SubtitleLayout(100, 300, 60, 1), 1920, 1080);
    ASSERT_TRUE(laidOut);
    // The layout leaves 1920 - 400 = 1520 units starting at 100, so the centre is 860, although
    // the style alone puts the text at the left margin.
    EXPECT_NEAR(laidOut->rect.center().x() * 1920, 100 + (1920 - 400) / 2.0, 1e-6);
    s.outlineWidth = 4;
    s.shadowOffset = 2;
    const auto outlined = SubtitleLineBox::measure("Left", s, std::nullopt, 1920, 1080);
    ASSERT_TRUE(outlined);
    // The outline of 4 counts on both sides and the shadow of 2 once, so each dimension grows by
    // 10.
    EXPECT_NEAR((outlined->rect.width() - left->rect.width()) * 1920, 8 + 2, 1e-6);
    EXPECT_NEAR((outlined->rect.height() - left->rect.height()) * 1080, 8 + 2, 1e-6);
}

}  // namespace
}  // namespace tavlen
