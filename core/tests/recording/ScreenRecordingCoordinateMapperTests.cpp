// The geometry of a recording: the flips between the coordinate spaces, the region drag, the
// smallest region and the encoded sizes (even, at most 4096 pixels on the longer side).
#include "core/recording/ScreenRecordingCoordinateMapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <unordered_set>

using namespace tavlen;
using Mapper = ScreenRecordingCoordinateMapper;
using Display = Mapper::DisplayGeometry;

namespace tavlen {
// Readable failures.
void PrintTo(const ScreenRect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
void PrintTo(const ScreenSize& s, std::ostream* os) { *os << s.width << " × " << s.height; }
}  // namespace tavlen

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The ratios a region may be held to (width over height), none for a free drag.
const std::optional<double> kRatios[] = {std::nullopt, 16.0 / 9.0, 0.5625, 4.0 / 3.0, 0.75, 1.0};

// Compares side by side with a small slack, because sides derived from ratios such as 16:9 have no
// exact binary form. The text names the table row in a failure.
void expectNear(const ScreenRect& actual, const ScreenRect& expected, const char* what) {
    constexpr double eps = 1e-9;
    EXPECT_NEAR(actual.x, expected.x, eps) << what;
    EXPECT_NEAR(actual.y, expected.y, eps) << what;
    EXPECT_NEAR(actual.width, expected.width, eps) << what;
    EXPECT_NEAR(actual.height, expected.height, eps) << what;
}

// A main display of 1440 × 900 points at twice as many pixels; a 1920 × 1080 display to its
// right, taller than it; and one of 1920 × 1080 above it (negative y in global space).
const Display kMain{{0, 0, 1440, 900}, {2880, 1800}};
const Display kRight{{1440, 0, 1920, 1080}, {1920, 1080}};
const Display kAbove{{0, -1080, 1920, 1080}, {3840, 2160}};
// Flips mirror at the main display's height whichever display the rectangle is on, so this has to
// match the height of kMain.
constexpr double kMainHeight = 900;

}  // namespace

TEST(ScreenRecordingCoordinateMapper, FlipsBetweenBottomLeftAndGlobalSpace) {
    const struct {
        const char* what;
        ScreenRect global;
        ScreenRect bottomLeft;
    } cases[] = {
        {"on the main display", {100, 50, 200, 100}, {100, 750, 200, 100}},
        {"at the top-left corner", {0, 0, 1440, 900}, {0, 0, 1440, 900}},
        {"on a display above the main one", {10, -1000, 100, 100}, {10, 1800, 100, 100}},
        {"below the main display's bottom", {0, 950, 10, 10}, {0, -60, 10, 10}},
    };
    for (const auto& c : cases) {
        // One formula serves both directions: the new y is 900 − y − height. A global y of 50 with
        // height 100 gives 750, and 750 gives 50 again; x and the size stay as they are.
        EXPECT_EQ(Mapper::appKitRect(c.global, kMainHeight), c.bottomLeft) << c.what;
        EXPECT_EQ(Mapper::cgRect(c.bottomLeft, kMainHeight), c.global) << c.what;
    }
    // A rectangle given with negative sides flips as the area it spans.
    EXPECT_EQ(Mapper::appKitRect(ScreenRect{300, 150, -200, -100}, kMainHeight), (ScreenRect{100, 750, 200, 100}));
    // The null rectangle must come out null and not as an ordinary rectangle at some flipped
    // place.
    EXPECT_TRUE(Mapper::appKitRect(ScreenRect::null(), kMainHeight).isNull());
}

TEST(ScreenRecordingCoordinateMapper, TakesABottomLeftRectangleToDisplayLocalPointsWhenItLiesOnTheDisplay) {
    const struct {
        const char* what;
        ScreenRect bottomLeft;
        const Display* display;
        std::optional<ScreenRect> local;
    } cases[] = {
        {"on the main display", {100, 750, 200, 100}, &kMain, ScreenRect{100, 50, 200, 100}},
        {"flush with the right edge", {1240, 0, 200, 100}, &kMain, ScreenRect{1240, 800, 200, 100}},
        {"one point past the right edge", {1241, 0, 200, 100}, &kMain, std::nullopt},
        {"one point past the bottom edge", {0, -1, 200, 100}, &kMain, std::nullopt},
        {"the whole main display", {0, 0, 1440, 900}, &kMain, ScreenRect{0, 0, 1440, 900}},
        {"no width", {100, 100, 0, 100}, &kMain, std::nullopt},
        {"no height", {100, 100, 100, 0}, &kMain, std::nullopt},
        {"on the display to the right, below the main one's bottom", {1540, -80, 200, 100}, &kRight,
         ScreenRect{100, 880, 200, 100}},
        {"on the display above", {10, 1800, 100, 100}, &kAbove, ScreenRect{10, 80, 100, 100}},
        {"on the main display, asked of another", {100, 750, 200, 100}, &kRight, std::nullopt},
        {"across two displays", {1400, 750, 100, 100}, &kMain, std::nullopt},
    };
    for (const auto& c : cases) {
        // The flip comes first, then the display's origin is taken off. For y −80 and height 100
        // the global y is 900 + 80 − 100 = 880, and kRight starts at 1440, 0, so x 1540 becomes
        // 100. On kAbove, y 1800 is −1000 in global space and 80 below that display's top at
        // −1080. A rectangle that is empty or sticks out by even one point gives no value.
        EXPECT_EQ(Mapper::displayLocalRect(c.bottomLeft, *c.display, kMainHeight), c.local) << c.what;
        // And back: a display-local rectangle lands where it was taken from.
        if (c.local) {
            EXPECT_EQ(Mapper::appKitRect(*c.local, *c.display, kMainHeight), c.bottomLeft) << c.what;
        }
    }
}

// This overload takes a global rectangle and only subtracts the display's origin: 1500 − 1440 =
// 60, and −1000 + 1080 = 80. Its result can lie off the display, so a caller that needs one on it
// has to ask isWithinDisplay as well.
TEST(ScreenRecordingCoordinateMapper, MovesGlobalRectanglesIntoDisplayLocalSpaceUnchecked) {
    EXPECT_EQ(Mapper::displayLocalRect(ScreenRect{1500, 20, 100, 50}, kRight), (ScreenRect{60, 20, 100, 50}));
    EXPECT_EQ(Mapper::displayLocalRect(ScreenRect{10, -1000, 100, 100}, kAbove), (ScreenRect{10, 80, 100, 100}));
    // Off the display: moved all the same.
    EXPECT_EQ(Mapper::displayLocalRect(ScreenRect{100, 100, 10, 10}, kRight), (ScreenRect{-1340, 100, 10, 10}));
}

TEST(ScreenRecordingCoordinateMapper, TellsWhetherADisplayLocalRectangleLiesOnTheDisplay) {
    const struct {
        ScreenRect rect;
        bool within;
    } cases[] = {
        {{0, 0, 1440, 900}, true},   {{1, 0, 1440, 900}, false}, {{-1, 0, 100, 100}, false},
        {{1340, 800, 100, 100}, true}, {{1340, 801, 100, 100}, false},
        // Display-local: the display's global origin plays no part.
        {{0, 0, 1920, 1080}, false}, {ScreenRect::null(), false},
    };
    // The far edges are inclusive: 1340 + 100 is exactly 1440 and fits, while 801 + 100 is one
    // past 900. The null rectangle lies on no display.
    for (const auto& c : cases) EXPECT_EQ(Mapper::isWithinDisplay(c.rect, kMain), c.within) << ::testing::PrintToString(c.rect);
    EXPECT_TRUE(Mapper::isWithinDisplay(ScreenRect{0, 0, 1920, 1080}, kRight));
    EXPECT_TRUE(Mapper::isWithinDisplay(ScreenRect{0, 0, 1920, 1080}, kAbove));
}

TEST(ScreenRecordingCoordinateMapper, ClampsAGlobalRectangleToTheDisplay) {
    // The result stays in global space. Here x runs from 1400 to 1500 and is cut at 1440, leaving
    // 40, and y runs from −20 to 80 and is cut at 0, leaving 80.
    EXPECT_EQ(Mapper::clamp(ScreenRect{1400, -20, 100, 100}, kMain), (ScreenRect{1400, 0, 40, 80}));
    EXPECT_EQ(Mapper::clamp(ScreenRect{100, 100, 50, 50}, kMain), (ScreenRect{100, 100, 50, 50}));
    EXPECT_EQ(Mapper::clamp(ScreenRect{1300, 500, 500, 100}, kRight), (ScreenRect{1440, 500, 360, 100}));
    // Apart, or only touching: the null rectangle.
    EXPECT_TRUE(Mapper::clamp(ScreenRect{2000, 0, 100, 100}, kMain).isNull());
    // Shares only the line x = 1440 with the display, which is no area to record.
    EXPECT_TRUE(Mapper::clamp(ScreenRect{1440, 0, 100, 100}, kMain).isNull());
    EXPECT_TRUE(Mapper::clamp(ScreenRect{0, -100, 100, 100}, kMain).isNull());
    // Null also counts as empty, so a caller that tests only isEmpty catches this case too.
    EXPECT_TRUE(Mapper::clamp(ScreenRect{0, -100, 100, 100}, kMain).isEmpty());
}

TEST(ScreenRecordingCoordinateMapper, DisplayGeometryScalesPointsToPixelsAndComparesAsAValue) {
    EXPECT_DOUBLE_EQ(kMain.pointPixelScale(), 2.0);
    EXPECT_DOUBLE_EQ(kRight.pointPixelScale(), 1.0);
    // The scale is pixel width over point width, here 3840 / 2560, and need not be a whole number.
    EXPECT_DOUBLE_EQ((Display{{0, 0, 2560, 1440}, {3840, 2160}}).pointPixelScale(), 1.5);
    // Without a width in points there is nothing to divide by, and the scale falls back to 1.
    EXPECT_DOUBLE_EQ((Display{{0, 0, 0, 900}, {2880, 1800}}).pointPixelScale(), 1.0);

    // The same area written with negative sides is the same display; any field differing is not.
    const Display flipped{{1440, 900, -1440, -900}, {2880, 1800}};
    EXPECT_EQ(flipped, kMain);
    // Values that compare equal must hash equal, or an unordered set could keep the same display
    // twice.
    EXPECT_EQ(std::hash<Display>{}(flipped), std::hash<Display>{}(kMain));
    EXPECT_NE((Display{{0, 0, 1440, 900}, {1440, 900}}), kMain);
    EXPECT_NE((Display{{1, 0, 1440, 900}, {2880, 1800}}), kMain);
    const std::unordered_set<Display> displays{kMain, kRight, kAbove, flipped};
    // Four displays went in, but flipped equals kMain and is dropped.
    EXPECT_EQ(displays.size(), 3u);
}

TEST(ScreenRecordingCoordinateMapper, MakesEverySideAnEvenWholeNumberOfAtLeastTwoPixels) {
    const struct {
        ScreenSize in;
        ScreenSize out;
    } cases[] = {
        {{1, 0.5}, {2, 2}},        {{1921.9, 1081}, {1920, 1080}}, {{1920, 1080}, {1920, 1080}},
        {{5, 4}, {4, 4}},          {{3, 3.99}, {2, 2}},             {{2, 2}, {2, 2}},
        {{4.0001, 7}, {4, 6}},     {{0, 0}, {2, 2}},                {{-7, -0.5}, {2, 2}},
        {{kNaN, 101}, {2, 100}},    {{-kInf, 3841}, {2, 3840}},
        // Past 2^53 a side is held at 2^53, which is even.
        {{kInf, 1e300}, {9007199254740992.0, 9007199254740992.0}},
    };
    // Sides go down to the even number below, 1921.9 to 1920 and 3.99 to 2, so a side grows only
    // where the minimum of 2 applies. Zero, negative and NaN sides all take that minimum, each
    // side on its own: the 101 beside a NaN still becomes 100.
    for (const auto& c : cases) EXPECT_EQ(Mapper::evenPixels(c.in), c.out) << ::testing::PrintToString(c.in);
}

TEST(ScreenRecordingCoordinateMapper, FitsSizesToTheEncodersLongestSide) {
    const struct {
        const char* what;
        ScreenSize in;
        double maxSide;
        ScreenSize out;
    } cases[] = {
        {"a 5K display", {5120, 2880}, 4096, {4096, 2304}},
        {"a 6K display", {6016, 3384}, 4096, {4096, 2304}},
        {"4K stays", {3840, 2160}, 4096, {3840, 2160}},
        {"4K tall stays", {2160, 3840}, 4096, {2160, 3840}},
        {"exactly the longest side", {4096, 4096}, 4096, {4096, 4096}},
        {"one pixel wider than allowed, three high", {4097, 3}, 4096, {4096, 2}},
        {"a wide window", {5000, 3000}, 4096, {4096, 2456}},
        {"a tall window", {3000, 5000}, 4096, {2456, 4096}},
        {"a square, too large", {8192, 8192}, 4096, {4096, 4096}},
        {"a square one too large", {4097, 4097}, 4096, {4096, 4096}},
        {"a sliver", {10000, 3}, 4096, {4096, 2}},
        {"odd and small enough", {1921, 1081}, 4096, {1920, 1080}},
        {"tiny", {1, 1}, 4096, {2, 2}},
        {"nothing", {0, 0}, 4096, {2, 2}},
        {"a smaller longest side", {1920, 1080}, 1000, {1000, 562}},
        {"an endless width", {kInf, 1080}, 4096, {4096, 2}},
        {"an enormous square", {1e300, 1e300}, 4096, {4096, 4096}},
        {"a width that is not a number", {kNaN, 1080}, 4096, {2, 1080}},
    };
    // When the longer side is over the limit both sides are scaled by limit / longer side and then
    // made even: 5000 × 3000 gives 4096 × 2457.6, so 4096 × 2456. The longer side has to land on
    // the limit itself; a product a hair below 4096 would be stepped down to 4094. An endless
    // width scales the height to nothing, which the minimum lifts to 2. With a NaN width nothing
    // is scaled, and the height of 1080 stays.
    for (const auto& c : cases) EXPECT_EQ(Mapper::fitToHardwareEncoder(c.in, c.maxSide), c.out) << c.what;
}

// Over a sweep of wide and tall sizes: both sides even and at least 2, the longer one never past
// 4096, and cut by less than 2 pixels below the exactly scaled side.
TEST(ScreenRecordingCoordinateMapper, FittedSizesKeepTheEncodersRulesOverASweep) {
    // Steps by 1 up to 4200, so every whole size around the limit of 4096 is tried, and then by 97
    // to sample the rest. As 97 is odd, odd and even sizes go on alternating.
    for (double longSide = 1; longSide <= 20000; longSide += longSide < 4200 ? 1 : 97) {
        // While longSide is below 1081 the fixed 1081 is really the longer side. Both are then
        // under 4096, nothing is scaled, and the checks below hold unchanged.
        for (double shortSide : {0.5, 3.0, 1081.0, longSide * 0.5625, longSide}) {
            for (bool tall : {false, true}) {
                const ScreenSize in = tall ? ScreenSize{shortSide, longSide} : ScreenSize{longSide, shortSide};
                const ScreenSize out = Mapper::fitToHardwareEncoder(in, Mapper::hardwareEncoderMaxSide);
                for (double side : {out.width, out.height}) {
                    // ASSERT leaves the test at the first bad size, where EXPECT could print a
                    // failure for thousands of them.
                    ASSERT_EQ(std::fmod(side, 2.0), 0.0) << ::testing::PrintToString(in);
                    ASSERT_GE(side, 2.0) << ::testing::PrintToString(in);
                    ASSERT_LE(side, 4096.0) << ::testing::PrintToString(in);
                }
                const double factor = longSide > 4096 ? 4096 / longSide : 1.0;
                const double exactLong = longSide * factor;
                const double fittedLong = tall ? out.height : out.width;
                // Making a side even takes off less than 2: 4095 becomes 4094, which is above the
                // bound of 4093. The extra 1e-9 allows for rounding in longSide * factor.
                ASSERT_GT(fittedLong, std::max(2.0, exactLong) - 2 - 1e-9) << ::testing::PrintToString(in);
            }
        }
    }
}

TEST(ScreenRecordingCoordinateMapper, CaptureSizesOfDisplaysAndRegions) {
    const Display fiveK{{0, 0, 2560, 1440}, {5120, 2880}};
    const Display sixK{{0, 0, 3008, 1692}, {6016, 3384}};
    const Display uhd{{0, 0, 3840, 2160}, {3840, 2160}};
    // A display is captured at its pixel size and not its 1440 × 900 points; the larger ones below
    // are then brought down to the encoder's limit.
    EXPECT_EQ(Mapper::captureSize(kMain), (ScreenSize{2880, 1800}));
    EXPECT_EQ(Mapper::captureSize(fiveK), (ScreenSize{4096, 2304}));
    EXPECT_EQ(Mapper::captureSize(sixK), (ScreenSize{4096, 2304}));
    EXPECT_EQ(Mapper::captureSize(uhd), (ScreenSize{3840, 2160}));

    const struct {
        const char* what;
        ScreenSize region;
        const Display* display;
        ScreenSize out;
    } regions[] = {
        {"half points on a doubled display", {301.5, 200}, &kMain, {602, 400}},
        {"odd points at one pixel each", {301.5, 199}, &kRight, {300, 198}},
        {"the whole of a 5K display", {2560, 1440}, &fiveK, {4096, 2304}},
        {"the smallest region, doubled", {64, 64}, &kMain, {128, 128}},
        {"a point", {1, 1}, &kRight, {2, 2}},
        {"a wide strip of a 5K display", {2560, 100}, &fiveK, {4096, 160}},
    };
    // Points become pixels before the limit and the evening apply. The strip of 2560 × 100 points
    // is 5120 × 200 pixels, and 4096 / 5120 brings it to 4096 × 160. In the first row 301.5
    // doubles to 603 and is made even as 602; evening the points first would have given 600.
    for (const auto& c : regions) EXPECT_EQ(Mapper::captureSize(c.region, *c.display), c.out) << c.what;
}

TEST(ScreenRecordingCoordinateMapper, StartsTheRegionCentredAtSixTenthsOfTheBounds) {
    const struct {
        const char* what;
        ScreenRect bounds;
        std::optional<double> ratio;
        ScreenRect region;
    } cases[] = {
        {"a square screen, no ratio", {0, 0, 1000, 1000}, std::nullopt, {200, 331, 600, 338}},
        {"a ratio of 0 counts as none", {0, 0, 1000, 1000}, 0.0, {200, 331, 600, 338}},
        {"a negative ratio counts as none", {0, 0, 1000, 1000}, -1.0, {200, 331, 600, 338}},
        {"away from the origin", {100, 50, 1000, 1000}, std::nullopt, {300, 381, 600, 338}},
        {"16:9 on 16:9 fills both shares", {0, 0, 1920, 1080}, 16.0 / 9.0, {384, 216, 1152, 648}},
        {"9:16 is held by the height", {0, 0, 1920, 1080}, 0.5625, {778, 216, 365, 648}},
        {"square on a wide screen", {0, 0, 1920, 1080}, 1.0, {636, 216, 648, 648}},
        {"4:3 on a tall screen", {0, 0, 1080, 1920}, 4.0 / 3.0, {216, 717, 648, 486}},
        {"no width", {0, 0, 0, 1000}, std::nullopt, {0, 0, 0, 0}},
        {"no height", {10, 10, 1000, 0}, 1.0, {0, 0, 0, 0}},
        {"the null rectangle", ScreenRect::null(), 1.0, {0, 0, 0, 0}},
    };
    // Without a usable ratio the region is 16:9. Six tenths of 1000 is a width of 600, 600 × 9 /
    // 16 = 337.5 rounds to a height of 338, and half of what is left, 331, goes above it. With a
    // ratio, the share that runs out first decides: 9:16 on 1920 × 1080 fills the height share of
    // 648, and its width of 364.5 rounds to 365. Empty bounds give a zero rectangle at the origin,
    // even when they start at 10, 10.
    for (const auto& c : cases) EXPECT_EQ(Mapper::defaultRegion(c.bounds, c.ratio), c.region) << c.what;
}

TEST(ScreenRecordingCoordinateMapper, DragsARectangleFromItsAnchor) {
    const struct {
        const char* what;
        ScreenPoint anchor, current;
        std::optional<double> ratio;
        ScreenRect rect;
    } cases[] = {
        {"free, down and right", {10, 20}, {110, 70}, std::nullopt, {10, 20, 100, 50}},
        {"free, up and left", {100, 100}, {50, 300}, std::nullopt, {50, 100, 50, 200}},
        {"a ratio of 0 is free", {100, 100}, {50, 300}, 0.0, {50, 100, 50, 200}},
        {"square, left and down", {100, 100}, {50, 300}, 1.0, {50, 100, 50, 50}},
        {"16:9 held by the width", {0, 0}, {320, 400}, 16.0 / 9.0, {0, 0, 320, 180}},
        {"16:9 held by the height, up and left", {500, 500}, {100, 450}, 16.0 / 9.0,
         {500 - 50 * 16.0 / 9.0, 450, 50 * 16.0 / 9.0, 50}},
        {"9:16", {0, 0}, {100, 100}, 0.5625, {0, 0, 56.25, 100}},
        {"4:3, up and right", {100, 400}, {500, 100}, 4.0 / 3.0, {100, 100, 400, 300}},
        {"3:4, down and left", {400, 100}, {0, 1000}, 0.75, {0, 100, 400, 533.3333333333334}},
        {"no movement", {30, 40}, {30, 40}, 1.0, {30, 40, 0, 0}},
        {"along one axis with a ratio", {30, 40}, {300, 40}, 1.0, {30, 40, 0, 0}},
    };
    // With a ratio the result is the largest rectangle of that shape that fits between the two
    // points and keeps the anchor as a corner. From 500, 500 to 100, 450 the box is 400 × 50, so
    // 16:9 takes the full height of 50 and a width of about 88.9, measured leftwards from 500. A
    // drag along one axis has a box without height, so the ratio leaves no width either.
    for (const auto& c : cases) expectNear(Mapper::regionRect(c.anchor, c.current, c.ratio), c.rect, c.what);
}

// For every ratio and direction: the rectangle lies in the box the two points span, has the
// anchor at a corner, and keeps the ratio; a free drag is the whole box.
TEST(ScreenRecordingCoordinateMapper, DraggedRectanglesKeepTheirRatioInsideTheSpannedBox) {
    const ScreenPoint anchor{500, 400};
    // The first four lie one in each direction from the anchor. The last two span a very narrow
    // and a very flat box, 20 × 900 and 1500 × 10, so that for each ratio the width decides in one
    // and the height in the other. None is level with the anchor, as the ratio check below divides
    // by the height.
    const ScreenPoint pointers[] = {{900, 650}, {100, 650}, {900, 100}, {100, 100}, {520, 1300}, {2000, 410}};
    for (const auto& ratio : kRatios) {
        for (const ScreenPoint& p : pointers) {
            const ScreenRect r = Mapper::regionRect(anchor, p, ratio);
            const ScreenRect box{std::min(anchor.x, p.x), std::min(anchor.y, p.y), std::fabs(p.x - anchor.x),
                                 std::fabs(p.y - anchor.y)};
            const std::string what = ::testing::PrintToString(r) + " ratio " + std::to_string(ratio.value_or(0));
            EXPECT_GE(r.width, 0) << what;
            EXPECT_GE(r.height, 0) << what;
            EXPECT_GE(r.minX(), box.minX() - 1e-9) << what;
            EXPECT_LE(r.maxX(), box.maxX() + 1e-9) << what;
            EXPECT_GE(r.minY(), box.minY() - 1e-9) << what;
            EXPECT_LE(r.maxY(), box.maxY() + 1e-9) << what;
            // Lying on one vertical and one horizontal edge makes the anchor a corner, whichever
            // way the drag went.
            EXPECT_TRUE(std::fabs(r.minX() - anchor.x) < 1e-9 || std::fabs(r.maxX() - anchor.x) < 1e-9) << what;
            EXPECT_TRUE(std::fabs(r.minY() - anchor.y) < 1e-9 || std::fabs(r.maxY() - anchor.y) < 1e-9) << what;
            if (ratio) {
                EXPECT_NEAR(r.width / r.height, *ratio, 1e-9) << what;
                // One side reaches the pointer.
                EXPECT_TRUE(std::fabs(r.width - box.width) < 1e-9 || std::fabs(r.height - box.height) < 1e-9) << what;
            } else {
                // Exact equality is fine here, since a free drag involves only differences of
                // whole numbers and no ratio.
                EXPECT_EQ(r, box) << what;
            }
        }
    }
}

TEST(ScreenRecordingCoordinateMapper, DragsWithinBoundsByHoldingThePointerOrCuttingToThem) {
    const ScreenRect bounds{0, 0, 1000, 800};
    const struct {
        const char* what;
        ScreenPoint anchor, current;
        std::optional<double> ratio;
        // Each row brings its own bounds; the word bounds inside the rows means the 1000 × 800
        // rectangle declared above.
        ScreenRect bounds;
        ScreenRect rect;
    } cases[] = {
        {"inside, free", {100, 100}, {300, 200}, std::nullopt, bounds, {100, 100, 200, 100}},
        {"pointer past the corner, square", {900, 700}, {1200, 1000}, 1.0, bounds, {900, 700, 100, 100}},
        {"pointer past the corner, 16:9", {100, 100}, {2000, 2000}, 16.0 / 9.0, bounds, {100, 100, 900, 506.25}},
        {"pointer past the top-left, 9:16", {500, 700}, {-300, -300}, 0.5625, bounds,
         {500 - 700 * 0.5625, 0, 700 * 0.5625, 700}},
        {"pointer past the right edge, free", {100, 100}, {5000, 300}, std::nullopt, bounds, {100, 100, 900, 200}},
        {"anchor outside, free", {-100, -100}, {200, 200}, std::nullopt, bounds, {0, 0, 200, 200}},
        // The cut loses the ratio: 533⅓ × 300 from x −100 keeps 433⅓ of its width.
        {"anchor outside, 16:9", {-100, 100}, {500, 400}, 16.0 / 9.0, bounds, {0, 100, 300 * 16.0 / 9.0 - 100, 300}},
        {"anchor on the min edge is inside", {0, 100}, {-50, 300}, std::nullopt, bounds, {0, 100, 0, 200}},
        {"anchor on the max edge is outside", {1000, 100}, {1200, 300}, std::nullopt, bounds, ScreenRect::null()},
        {"bounds away from the origin", {150, 150}, {0, 0}, 1.0, {100, 50, 400, 400}, {100, 100, 50, 50}},
        {"bounds without width: unchanged", {100, 100}, {5000, 300}, std::nullopt, {0, 0, 0, 800},
         {100, 100, 4900, 200}},
    };
    for (const auto& c : cases) {
        // For an anchor inside the bounds the pointer is pulled to them before the ratio applies,
        // so the shape survives: 2000, 2000 becomes 1000, 800, and the box of 900 × 700 holds 900
        // × 506.25. The min edge counts as inside, so a pointer at −50 is held at 0 and leaves a
        // rectangle without width. The max edge counts as outside, so the rectangle from 1000 to
        // 1200 is cut instead, only touches the bounds and comes out null.
        const ScreenRect r = Mapper::regionRect(c.anchor, c.current, c.ratio, c.bounds);
        if (c.rect.isNull()) {
            // Null is a state to ask for, not four numbers to compare within a tolerance.
            EXPECT_TRUE(r.isNull()) << c.what << ": " << ::testing::PrintToString(r);
        } else {
            expectNear(r, c.rect, c.what);
        }
    }
}

TEST(ScreenRecordingCoordinateMapper, MeasuresHowFarASizeIsFromARatio) {
    const struct {
        ScreenSize size;
        double expected;
        double deviation;
    } cases[] = {
        {{1920, 1080}, 16.0 / 9.0, 0},
        {{1000, 1000}, 1.0, 0},
        {{1100, 1000}, 1.0, 0.1},
        {{900, 1000}, 1.0, 0.1},
        {{1080, 1920}, 16.0 / 9.0, (16.0 / 9.0 - 0.5625) / (16.0 / 9.0)},
        {{100, 0}, 1.0, kInf},
        {{100, -10}, 1.0, kInf},
        {{100, 100}, 0.0, kInf},
        {{100, 100}, -1.0, kInf},
    };
    for (const auto& c : cases) {
        // The deviation is relative to the expected ratio: |1100 / 1000 − 1| / 1 = 0.1, and 900 ×
        // 1000 is just as far off on the other side. A size without a positive height, or a ratio
        // that is not positive, is infinitely far, so it fails any finite limit.
        const double d = Mapper::ratioDeviation(c.size, c.expected);
        if (std::isinf(c.deviation)) {
            // Infinite rows are checked by kind and sign, because the difference of two infinities
            // is not a number.
            EXPECT_TRUE(std::isinf(d) && d > 0) << ::testing::PrintToString(c.size);
        } else {
            EXPECT_NEAR(d, c.deviation, 1e-12) << ::testing::PrintToString(c.size);
        }
    }
}

TEST(ScreenRecordingCoordinateMapper, UsableRegionsAreAtLeast64PointsEachWay) {
    // The tables here write 64 and 4096 as plain numbers, so a changed constant stops the build
    // instead of leaving them out of step.
    static_assert(Mapper::minimumRegionSide == 64);
    static_assert(Mapper::hardwareEncoderMaxSide == 4096);
    const struct {
        ScreenRect rect;
        bool usable;
    } cases[] = {
        {{0, 0, 64, 64}, true},      {{10, 10, 63.9, 500}, false}, {{10, 10, 500, 63.9}, false},
        {{0, 0, 1920, 1080}, true},  {{64, 64, -64, -64}, true},   {{0, 0, 0, 0}, false},
        {ScreenRect::null(), false}, {{0, 0, kNaN, 100}, false},
    };
    // Both sides must reach 64, and a rectangle with negative sides is judged by the area it
    // spans. Every ordered comparison with NaN is false, so a check that only refused sides below
    // 64 would let the NaN row through.
    for (const auto& c : cases) EXPECT_EQ(Mapper::isUsableRegion(c.rect), c.usable) << ::testing::PrintToString(c.rect);
}

TEST(ScreenRect, EdgesBelongToContainmentButNotToPointsOnTheMaxSide) {
    const ScreenRect r{10, 20, 100, 50};
    EXPECT_TRUE(r.contains(ScreenPoint{10, 20}));
    EXPECT_TRUE(r.contains(ScreenPoint{109.99, 69.99}));
    // 110 is 10 + 100, the max edge. Leaving it out for points means that of two rectangles side
    // by side only one claims a point on their shared edge.
    EXPECT_FALSE(r.contains(ScreenPoint{110, 30}));
    EXPECT_FALSE(r.contains(ScreenPoint{30, 70}));
    EXPECT_FALSE(r.contains(ScreenPoint{9.99, 30}));
    // For rectangles the max edges do count, or none would contain itself.
    EXPECT_TRUE(r.contains(r));
    EXPECT_TRUE(r.contains(ScreenRect{110, 70, -100, -50}));
    EXPECT_TRUE(r.contains(ScreenRect{50, 30, 0, 0}));
    EXPECT_FALSE(r.contains(ScreenRect::null()));
    EXPECT_FALSE(ScreenRect::null().contains(r));
    EXPECT_EQ((ScreenRect{110, 70, -100, -50}).standardized(), r);
    EXPECT_EQ(r.intersection(ScreenRect{60, 0, 100, 30}), (ScreenRect{60, 20, 50, 10}));
    // A rectangle without width that lies inside keeps its place and height, whereas the next one
    // only meets the max edge at x = 110 and gives null.
    EXPECT_EQ(r.intersection(ScreenRect{50, 30, 0, 10}), (ScreenRect{50, 30, 0, 10}));
    EXPECT_TRUE(r.intersection(ScreenRect{110, 20, 10, 10}).isNull());
    EXPECT_TRUE(r.intersection(ScreenRect{0, 0, kNaN, 100}).isNull());
}
