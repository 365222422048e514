// The region overlay's rules without windows: handles, hit squares, resizing and moving, where
// the buttons and the size label go, and the label's text.
#include "Tavlen/editor/recording/RegionOverlayScreen.h"
#include "Tavlen/editor/recording/RegionSelectionLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavlen;
namespace L = RegionSelectionLayout;
using H = RegionSelectionHandle;

namespace {

// Selection (100, 200)–(400, 350): min, mid and max of x are 100, 250, 400; of y 200, 275, 350.
const ScreenRect kSelection{100, 200, 300, 150};
const ScreenRect kBounds{0, 0, 1280, 800};

std::string show(const ScreenRect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
           std::to_string(r.height) + ")";
}

}  // namespace

TEST(RegionSelectionLayout, HandlesInTableOrderWithTheirPositionsAndFixedPoints) {
    struct Row {
        H handle;
        ScreenPoint position, fixed;
    };
    const std::vector<Row> rows{
        {H::bottomLeft, {100, 200}, {400, 350}}, {H::bottom, {250, 200}, {100, 350}},
        {H::bottomRight, {400, 200}, {100, 350}}, {H::right, {400, 275}, {100, 200}},
        {H::topRight, {400, 350}, {100, 200}},    {H::top, {250, 350}, {100, 200}},
        {H::topLeft, {100, 350}, {400, 200}},     {H::left, {100, 275}, {400, 200}},
    };
    ASSERT_EQ(rows.size(), L::handleOrder.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(L::handleOrder[i], rows[i].handle);
        EXPECT_EQ(L::handlePosition(rows[i].handle, kSelection), rows[i].position);
        EXPECT_EQ(L::fixedPoint(rows[i].handle, kSelection), rows[i].fixed);
        // Each handle is hit at its own position.
        EXPECT_EQ(L::hitHandle(rows[i].position, kSelection), rows[i].handle);
    }
}

TEST(RegionSelectionLayout, HitSquaresAre22PointsAndOverlapsGoToTheEarlierHandle) {
    struct Row {
        ScreenPoint point;
        ScreenRect selection;
        std::optional<H> hit;
    };
    const std::vector<Row> rows{
        {{89, 200}, kSelection, H::bottomLeft},             // 11 left of the corner: on the square's min edge
        {{88.9, 200}, kSelection, std::nullopt},            // just outside it
        {{111, 200}, kSelection, std::nullopt},             // the max edge is outside, and no other square
        {{110.9, 210.9}, kSelection, H::bottomLeft},
        {{250, 189}, kSelection, H::bottom},
        {{250, 275}, kSelection, std::nullopt},             // the middle of the selection
        // A selection 10 points wide: the bottom-left, bottom and bottom-right squares all hold
        // its bottom middle; the first in the table wins.
        {{105, 200}, {100, 200, 10, 100}, H::bottomLeft},
        {{110, 300}, {100, 200, 10, 100}, H::topRight},     // topRight comes before top and topLeft
        {{100, 250}, {100, 200, 10, 100}, H::right},        // right (x 99–121) before left
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.point.x) + ", " + std::to_string(r.point.y));
        EXPECT_EQ(L::hitHandle(r.point, r.selection), r.hit);
    }
    EXPECT_EQ(L::hitSquare(H::top, kSelection), (ScreenRect{239, 339, 22, 22}));
}

TEST(RegionSelectionLayout, ResizingFreeEdgesKeepTheOtherSideAndRatiosChangeBoth) {
    const ScreenRect s{100, 100, 200, 100};
    struct Row {
        const char* what;
        H handle;
        ScreenPoint pointer;
        RegionAspectRatio ratio;
        ScreenRect expected;
    };
    const double h169 = 150.0 * 9.0 / 16.0;
    const std::vector<Row> rows{
        {"bottom, free: only the height", H::bottom, {250, 50}, RegionAspectRatio::free, {100, 50, 200, 150}},
        {"bottom, free, pointer far aside", H::bottom, {900, 150}, RegionAspectRatio::free, {100, 150, 200, 50}},
        {"top, free: only the height", H::top, {0, 400}, RegionAspectRatio::free, {100, 100, 200, 300}},
        {"right, free: only the width", H::right, {350, 500}, RegionAspectRatio::free, {100, 100, 250, 100}},
        {"left, free: only the width", H::left, {50, 20}, RegionAspectRatio::free, {50, 100, 250, 100}},
        {"corner, free: both", H::topRight, {350, 260}, RegionAspectRatio::free, {100, 100, 250, 160}},
        {"top, free, past the bounds", H::top, {200, 2000}, RegionAspectRatio::free, {100, 100, 200, 700}},
        // Under 16:9 the bottom handle follows the pointer: anchor (100, 200), box 150 × 150.
        {"bottom, 16:9: both sides", H::bottom, {250, 50}, RegionAspectRatio::wide16x9,
         {100, 200 - h169, 150, h169}},
        {"right, square: both sides", H::right, {400, 400}, RegionAspectRatio::square, {100, 100, 300, 300}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const ScreenRect got = L::resizedRect(s, r.handle, L::fixedPoint(r.handle, s), r.pointer, r.ratio, kBounds);
        EXPECT_NEAR(got.x, r.expected.x, 1e-9) << show(got);
        EXPECT_NEAR(got.y, r.expected.y, 1e-9) << show(got);
        EXPECT_NEAR(got.width, r.expected.width, 1e-9) << show(got);
        EXPECT_NEAR(got.height, r.expected.height, 1e-9) << show(got);
    }
}

TEST(RegionSelectionLayout, MovingStopsAtTheEdgesWithTheSizeKept) {
    const ScreenRect s{100, 100, 200, 100};
    const ScreenSize grab{50, 40};
    struct Row {
        ScreenPoint pointer;
        ScreenRect expected;
    };
    const std::vector<Row> rows{
        {{450, 340}, {400, 300, 200, 100}},    // free to move
        {{-500, 340}, {0, 300, 200, 100}},     // left edge
        {{450, -90}, {400, 0, 200, 100}},      // bottom edge
        {{5000, 5000}, {1080, 700, 200, 100}}, // top-right corner
        {{1129, 739}, {1079, 699, 200, 100}},  // just short of it
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(show(r.expected));
        EXPECT_EQ(L::movedRect(s, grab, r.pointer, kBounds), r.expected);
    }
}

TEST(RegionSelectionLayout, DrawingHoldsTheRatioAndTheBounds) {
    EXPECT_EQ(L::drawnRect({100, 100}, {50, 300}, RegionAspectRatio::square, kBounds), (ScreenRect{50, 100, 50, 50}));
    EXPECT_EQ(L::drawnRect({100, 100}, {2000, -50}, RegionAspectRatio::free, kBounds), (ScreenRect{100, 0, 1180, 100}));
    EXPECT_EQ(L::drawnRect({300, 300}, {300, 300}, RegionAspectRatio::free, kBounds), (ScreenRect{300, 300, 0, 0}));
}

TEST(RegionSelectionLayout, ButtonsGoBelowOrInsideAndStayInsideTheSides) {
    const ScreenSize record{80, 30}, cancel{70, 30};  // together with the gap: 158 wide
    struct Row {
        const char* what;
        ScreenRect selection;
        ScreenPoint cancelOrigin;
    };
    const std::vector<Row> rows{
        {"room below: 34 under the selection", {400, 300, 200, 100}, {421, 236}},
        {"just room below (y 9)", {400, 73, 200, 100}, {421, 9}},
        {"y would be 8: inside, 12 above the bottom edge", {400, 72, 200, 100}, {421, 84}},
        {"on the bottom edge: inside", {400, 0, 200, 100}, {421, 12}},
        {"at the left edge: 8 inside", {0, 300, 100, 100}, {8, 236}},
        {"x exactly 8 stays 8", {8, 300, 158, 100}, {8, 236}},
        {"at the right edge: 8 inside", {1200, 300, 80, 100}, {1114, 236}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const L::ButtonPlacement p = L::buttonPlacement(r.selection, kBounds, record, cancel);
        EXPECT_EQ(p.cancelOrigin, r.cancelOrigin);
        EXPECT_EQ(p.recordOrigin, (ScreenPoint{r.cancelOrigin.x + 78, r.cancelOrigin.y}));
        EXPECT_LE(p.recordOrigin.x + record.width, kBounds.maxX() - 8);
        EXPECT_GE(p.cancelOrigin.x, 8);
    }
}

TEST(RegionSelectionLayout, SizeLabelSitsUnderTheSelectionNeverBelowTheFloorNorPastTheSides) {
    const ScreenSize text{150, 15};
    struct Row {
        double minY;
        double labelY;
    };
    for (const Row& r : std::vector<Row>{{300, 279}, {28, 7}, {27, 6}, {20, 6}, {0, 6}}) {
        SCOPED_TRACE(r.minY);
        const ScreenPoint o = L::sizeLabelOrigin({400, r.minY, 200, 100}, text, kBounds);
        EXPECT_EQ(o, (ScreenPoint{425, r.labelY}));
    }
    // Against a side the box stays 8 inside it: the text starts 14 in, or ends 14 short.
    EXPECT_EQ(L::sizeLabelOrigin({0, 300, 50, 100}, text, kBounds).x, 14);
    EXPECT_EQ(L::sizeLabelOrigin({1230, 300, 50, 100}, text, kBounds).x, 1280 - 14 - 150);
    EXPECT_EQ(L::sizeLabelBox({425, 279}, text), (ScreenRect{419, 276, 162, 21}));
}

TEST(RegionSelectionLayout, SizeLabelShowsPointsAndPixelsOrTheSmallestSize) {
    const ScreenRecordingCoordinateMapper::DisplayGeometry retina{{0, 0, 1440, 900}, {2880, 1800}};
    struct Row {
        ScreenRect selection;
        L::SizeLabel expected;
    };
    const std::vector<Row> rows{
        {{10, 10, 64, 64}, {"64 × 64 pt  ·  128 × 128 px", true}},
        {{10, 10, 301.5, 200}, {"301 × 200 pt  ·  602 × 400 px", true}},
        {{10, 10, 63, 500}, {"Too small — at least 64 × 64 pt", false}},
        {{10, 10, 500, 63.9}, {"Too small — at least 64 × 64 pt", false}},
        {{10, 10, 0, 0}, {"Too small — at least 64 × 64 pt", false}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(show(r.selection));
        EXPECT_EQ(L::sizeLabel(r.selection, retina), r.expected);
    }
    // A 5K display is encoded at most 4096 wide: the pixels say so.
    const ScreenRecordingCoordinateMapper::DisplayGeometry fiveK{{0, 0, 2560, 1440}, {5120, 2880}};
    EXPECT_EQ(L::sizeLabel({0, 0, 2560, 1440}, fiveK).text, "2560 × 1440 pt  ·  4096 × 2304 px");
}

TEST(RegionSelectionLayout, IntegersFillTheirMarksInTurn) {
    EXPECT_EQ(L::fillIntegers("%d × %d", {3, -4}), "3 × -4");
    EXPECT_EQ(L::fillIntegers("%d and %d", {7}), "7 and %d");
    EXPECT_EQ(L::fillIntegers("none", {1, 2}), "none");
    EXPECT_EQ(L::fillIntegers("%d%d", {10, 20}), "1020");
}

TEST(RegionSelectionLayout, MainDisplayIsTheFirstAtTheOrigin) {
    EXPECT_EQ(mainDisplayHeight({{1280, 0, 1024, 768}, {0, 0, 1280, 800}}, 999), 800);
    EXPECT_EQ(mainDisplayHeight({{1280, 0, 1024, 768}}, 999), 999);
    EXPECT_EQ(mainDisplayHeight({}, 0), 0);
}
