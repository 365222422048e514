// The selection frame of the clip and shape canvases: the resize rule, the move snap and the
// gesture's start frame, thresholds and callbacks.
#include "Tavlen/editor/canvas/ResizableFrameBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavlen;

namespace {

// Compares two rectangles side by side within 1e-9, since frames scaled by a ratio carry rounding
// errors. Each side is checked on its own and tagged with the case name, so a failure tells which
// case and which side went wrong.
void expectRect(const QRectF& got, const QRectF& want, const std::string& name) {
    EXPECT_NEAR(got.x(), want.x(), 1e-9) << name;
    EXPECT_NEAR(got.y(), want.y(), 1e-9) << name;
    EXPECT_NEAR(got.width(), want.width(), 1e-9) << name;
    EXPECT_NEAR(got.height(), want.height(), 1e-9) << name;
}

}  // namespace

// Runs the static resize rule over a table, with no box or gesture involved. A corner that keeps
// the aspect turns the drag into one scale: a 10 × 40 frame dragged by (5, 0) changes by 5/10 in x
// and 0 in y, so both sides grow by 1.5 to 15 × 60. An edge handle changes one side even when
// keepAspect is true. The opposite corner or edge stays put, also at the minimum: top dragged by
// 300 keeps the bottom at 200, so y becomes 200 - 14 = 186.
TEST(ResizedRect, FollowsTheHandleKeepsCornerAspectAndStopsAtTheMinimum) {
    struct Case {
        std::string name;
        FrameHandle handle;
        QRectF start;
        QPointF t;
        bool keepAspect;
        QRectF want;
    };
    // Shared start of most cases: right edge at 300, bottom edge at 200, twice as wide as high. A
    // horizontal drag of -170 therefore scales by 30/200 = 0.15 and gives 30 × 15, just above the
    // minimum, while -190 would give 10 × 5 and both sides are raised to 14.
    const QRectF s(100, 100, 200, 100);
    const std::vector<Case> cases{
        {"corner: the larger relative change wins", FrameHandle::bottomTrailing, QRectF(0, 0, 10, 40), {5, 0}, true,
         QRectF(0, 0, 15, 60)},
        {"corner tie takes x", FrameHandle::bottomTrailing, s, {20, 10}, true, QRectF(100, 100, 220, 110)},
        {"top-leading keeps the bottom-right corner", FrameHandle::topLeading, s, {-20, 0}, true,
         QRectF(80, 90, 220, 110)},
        {"top-trailing keeps the bottom-left corner", FrameHandle::topTrailing, s, {0, -50}, true,
         QRectF(100, 50, 300, 150)},
        {"bottom-leading keeps the top-right corner", FrameHandle::bottomLeading, s, {100, 0}, true,
         QRectF(200, 100, 100, 50)},
        {"corner past the opposite corner stops both sides at the minimum", FrameHandle::bottomTrailing, s,
         {-500, -400}, true, QRectF(100, 100, 14, 14)},
        {"corner near zero: the aspect gives way at the minimum", FrameHandle::bottomTrailing, s, {-190, 0}, true,
         QRectF(100, 100, 14, 14)},
        {"corner just above the minimum keeps the aspect on the long side", FrameHandle::bottomTrailing, s,
         {-170, 0}, true, QRectF(100, 100, 30, 15)},
        {"free corner moves both edges apart", FrameHandle::bottomTrailing, s, {10, 30}, false,
         QRectF(100, 100, 210, 130)},
        {"trailing past the left edge stops at the minimum", FrameHandle::trailing, s, {-400, 7}, true,
         QRectF(100, 100, 14, 100)},
        {"leading moves the left edge only", FrameHandle::leading, s, {30, 99}, true, QRectF(130, 100, 170, 100)},
        {"top moves the top edge only", FrameHandle::top, s, {99, 40}, true, QRectF(100, 140, 200, 60)},
        {"top past the bottom stops at the minimum", FrameHandle::top, s, {0, 300}, true, QRectF(100, 186, 200, 14)},
        {"bottom", FrameHandle::bottom, s, {0, -20}, false, QRectF(100, 100, 200, 80)},
        {"a tiny frame scales against one point", FrameHandle::bottomTrailing, QRectF(0, 0, 0.5, 0.5), {1, 0}, true,
         QRectF(0, 0, 14, 14)},
        {"the result may leave the canvas", FrameHandle::leading, s, {-1000, 0}, true, QRectF(-900, 100, 1200, 100)},
    };
    // The last argument, 14, is the minimum side, and the wanted rectangles above depend on it.
    for (const Case& c : cases)
        expectRect(ResizableFrameBox::resizedRect(c.handle, c.start, c.t, c.keepAspect, 14), c.want, c.name);
}

// The canvas centre is (500, 250), and the two axes snap independently. A move by 194 puts the
// frame's centre at x 494, exactly 6 away, so it lands on 500; 193.5 leaves it 6.5 away and it
// stays at 493.5. The limit is the same from the far side, where 506 also snaps back.
TEST(FrameBoxMove, SnapsOntoTheCentreWithinSixPoints) {
    struct Case {
        QPointF t;
        bool vertical, horizontal;
        QPointF center;
    };
    // A 100 × 50 frame centred at (300, 200) on a 1000 × 500 canvas.
    const QRectF start(250, 175, 100, 50);
    for (const Case& c : std::vector<Case>{{{194, 0}, true, false, {500, 200}},
                                           {{206, 50}, true, true, {500, 250}},
                                           {{193.5, 0}, false, false, {493.5, 200}},
                                           {{0, 56}, false, true, {300, 250}},
                                           {{0, 43.5}, false, false, {300, 243.5}}}) {
        // movedRect reports through these two references which guides to show: v for a snap in x,
        // h for a snap in y. The size check below makes sure that a snap shifts the frame and
        // never stretches it.
        bool v = false, h = false;
        const QRectF r = ResizableFrameBox::movedRect(start, c.t, QSizeF(1000, 500), v, h);
        EXPECT_EQ(v, c.vertical) << c.t.x() << "," << c.t.y();
        EXPECT_EQ(h, c.horizontal) << c.t.x() << "," << c.t.y();
        EXPECT_DOUBLE_EQ(r.center().x(), c.center.x());
        EXPECT_DOUBLE_EQ(r.center().y(), c.center.y());
        EXPECT_EQ(r.size(), start.size());
    }
}

// Drives a real box through press, move and release, and records each callback in a list the tests
// inspect. The box works from what setSettings last gave it, so a test that edits the settings
// member must hand it over again before pressing.
class FrameBoxGesture : public ::testing::Test {
protected:
    void SetUp() override {
        settings.rect = QRectF(100, 100, 200, 100);
        settings.bounds = QSizeF(1000, 500);
        settings.handles = FrameHandles::allHandles();
        settings.onTap = [this](QPointF p) { taps.push_back(p); };
        settings.onCenterGuides = [this](bool v, bool h) { guides.emplace_back(v, h); };
        // Runs in the middle of a gesture and changes the box's own rectangle there, as an owner
        // storing the new frame would. The fixture's settings member keeps the old rectangle.
        settings.onChange = [this](QRectF r) {
            changes.push_back(r);
            // The owner writes the frame back; the drag must keep measuring from its start.
            ResizableFrameBox::Settings s = box.settings();
            s.rect = r;
            box.setSettings(s);
        };
        settings.onEnd = [this] { ++ends; };
        box.setSettings(settings);
    }
    ResizableFrameBox::Settings settings;
    ResizableFrameBox box;
    std::vector<QPointF> taps;
    std::vector<std::pair<bool, bool>> guides;
    std::vector<QRectF> changes;
    int ends = 0;
};

// A press on the body becomes a drag only after 2 points of travel, so 1.5 points ends as a tap at
// the release point, with no change and no end callback. On a handle 1 point is enough, and such a
// gesture ends with onEnd instead of a tap.
TEST_F(FrameBoxGesture, AMoveUnderTwoPointsIsAClickAndAHandleResizesAfterOne) {
    ASSERT_TRUE(box.press({150, 150}));
    box.move({151.5, 150});
    box.release({151.5, 150});
    EXPECT_TRUE(changes.empty());
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0], QPointF(151.5, 150));
    EXPECT_EQ(ends, 0);

    // The bottom-trailing handle at (300, 200), grabbed 4 points off its centre.
    ASSERT_TRUE(box.press({304, 204}));
    box.move({305, 204});
    box.release({305, 204});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(taps.size(), 1u);
    // The last report after a release has to be both guides off, or a guide line would stay on
    // screen.
    EXPECT_EQ(guides.back(), std::make_pair(false, false));
}

// The pointer travels (20, 10) in all, so the frame goes from (100, 100) to (120, 110). Adding
// that travel to the frame written back after the first step, already at x 110, would give 130.
// startRect has a value only while the gesture runs.
TEST_F(FrameBoxGesture, EveryStepIsMeasuredFromTheStartFrameAndTheEndClearsIt) {
    ASSERT_TRUE(box.press({150, 150}));
    box.move({160, 150});
    box.move({170, 160});
    EXPECT_EQ(box.startRect(), QRectF(100, 100, 200, 100));
    expectRect(changes.back(), QRectF(120, 110, 200, 100), "total translation from the start");
    box.release({170, 160});
    EXPECT_FALSE(box.startRect().has_value());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(guides.back(), std::make_pair(false, false));
}

TEST_F(FrameBoxGesture, AResizeShowsTheGuideWithinTwoPointsWithoutSnapping) {
    // Frame centred at (499, 150) after the resize: within 2 of the middle width.
    settings.rect = QRectF(400, 100, 200, 100);
    box.setSettings(settings);
    ASSERT_TRUE(box.press({400, 150}));  // the leading handle
    // The left edge goes to 402 and the right one stays at 600, so the centre is 402 + 99 = 501, 1
    // point from the middle at 500. The guide shows, yet the width stays 198. The centre's y of
    // 150 is far from 250, so the other guide stays off.
    box.move({402, 150});
    ASSERT_FALSE(changes.empty());
    expectRect(changes.back(), QRectF(402, 100, 198, 100), "resize keeps its own result");
    EXPECT_EQ(guides.back(), std::make_pair(true, false));
    box.release({402, 150});
}

// The trailing handle sits 100 right of the centre before the turn, hence 100 below it at (200,
// 250) afterwards. A drag of 40 down is turned back into the frame's axes as 40 to the right, so
// the width goes from 200 to 240. The reported rectangle is the unrotated one.
TEST_F(FrameBoxGesture, ARotatedFrameResizesInItsOwnAxes) {
    // Turned by 90°, the trailing handle of a frame centred at (200, 150) lies below the centre.
    settings.rotationDegrees = 90;
    box.setSettings(settings);
    const auto hit = box.hitTest({200, 250});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->handle, FrameHandle::trailing);
    ASSERT_TRUE(box.press({200, 250}));
    box.move({200, 290});
    box.release({200, 290});
    ASSERT_FALSE(changes.empty());
    expectRect(changes.back(), QRectF(100, 100, 240, 100), "dragging down widens");
}

TEST_F(FrameBoxGesture, AFixedFrameLetsClicksThroughButItsHandlesWork) {
    settings.movable = false;
    box.setSettings(settings);
    // A false result means the box did not take the press, which leaves it to whatever lies
    // beneath.
    EXPECT_FALSE(box.press({150, 150}));
    EXPECT_TRUE(box.hitTest({100, 150}));  // the leading handle
    // A frame under 2 points wide is drawn 2 wide, its handles on the real rectangle.
    settings.movable = true;
    settings.rect = QRectF(100, 100, 0.5, 50);
    box.setSettings(settings);
    // x 101.8 is beyond the real right edge at 100.5 but within a frame drawn 2 wide from 100.
    ASSERT_TRUE(box.hitTest({101.8, 110}));
    EXPECT_EQ(ResizableFrameBox::handleCenter(settings.rect, FrameHandle::trailing), QPointF(100.5, 125));
}

// The sets compare by content, so the order in which handles are listed doesn't matter.
TEST(FrameHandleSets, HoldTheirHandles) {
    EXPECT_EQ(FrameHandles::allHandles().size(), 8u);
    EXPECT_EQ(FrameHandles::endHandles(), (std::set<FrameHandle>{FrameHandle::leading, FrameHandle::trailing}));
    EXPECT_EQ(FrameHandles::cornerHandles(),
              (std::set<FrameHandle>{FrameHandle::topLeading, FrameHandle::topTrailing, FrameHandle::bottomLeading,
                                     FrameHandle::bottomTrailing}));
    EXPECT_EQ(FrameHandles::cursor(FrameHandle::top), Qt::SizeVerCursor);
    EXPECT_EQ(FrameHandles::cursor(FrameHandle::leading), Qt::SizeHorCursor);
}
