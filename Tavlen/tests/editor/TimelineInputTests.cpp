/*
 * Runs the timeline's scrolling, marquee selection and zooming against real Qt scroll areas. A
 * TimelineScrollGeometry attached to such an area turns window points into document points and
 * holds the scroll offset; the marquee gesture and the zoom controller both work through it. They
 * reach the rest of the timeline through callbacks, which the tests back with plain variables and
 * then inspect. The geometry has to be attached before any of this works, and the scroll range
 * follows from the content's size, so many expected numbers depend on the sizes chosen here.
 */
#include "Tavlen/editor/timelineview/TimelineMarqueeGesture.h"
#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"
#include "Tavlen/editor/timelineview/TimelineZoomController.h"

#include "QtTestApp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace tavlen;

namespace {

using tavlen::testing::app;

// A scroll area whose viewport is exactly width x height, over content of the given size.
struct Area {
    // Initialisers run in declaration order, so this has to stay above the widgets: Qt cannot
    // create a QWidget without a QApplication.
    QApplication& application = app();  // before any widget
    QWidget window;
    // Both pointers are owned by Qt: the area is a child of `window`, and setWidget gives
    // `content` to the area.
    QScrollArea* area;
    QWidget* content;

    Area(int contentWidth, int contentHeight, int width = 800, int height = 300) {
        area = new QScrollArea(&window);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        content = new QWidget;
        content->setFixedSize(contentWidth, contentHeight);
        area->setWidget(content);
        // The offset from the window's corner makes window and viewport coordinates differ, so a
        // conversion that forgets it shows up.
        area->move(10, 20);
        area->resize(width, height);
        window.resize(width + 20, height + 40);
        window.show();
        // Lets the show and resize events through, so the scroll range is settled before a test
        // uses it.
        QCoreApplication::processEvents();
    }
};

}  // namespace

// The furthest scroll is content less viewport: 5000 - 800 = 4200, so 4800 stops there and -50
// stops at 0. Content of 400 in a viewport of 800 has no range at all.
TEST(TimelineScrollGeometryTest, ScrollToXClampsToTheContent) {
    Area a(5000, 300);
    QObject project;
    TimelineScrollGeometry g;
    g.attach(a.area, &project);
    struct Case {
        double x;
        double expected;
    };
    for (const Case c : {Case{4800, 4200}, Case{-50, 0}, Case{1234, 1234}}) {
        g.scrollToX(c.x);
        EXPECT_EQ(g.offset().x(), c.expected) << c.x;
    }
    Area narrow(400, 300);
    TimelineScrollGeometry n;
    n.attach(narrow.area, &project);
    n.scrollToX(300);
    EXPECT_EQ(n.offset().x(), 0);
}

TEST(TimelineScrollGeometryTest, WindowPointsConvertOnlyInsideTheVisibleArea) {
    Area a(5000, 1000);
    QObject project;
    TimelineScrollGeometry g;
    g.attach(a.area, &project);
    g.setScroll(100, 0);
    // The viewport sits at (10, 20) in the window.
    const auto inside = g.documentPoint(&a.window, QPointF(60, 70));
    ASSERT_TRUE(inside);
    // Window (60, 70) less the viewport's corner (10, 20) gives (50, 50); the scroll of 100 then
    // makes document x 150.
    EXPECT_EQ(inside->visible, QPointF(50, 50));
    EXPECT_EQ(inside->document, QPointF(150, 50));
    EXPECT_FALSE(g.documentPoint(&a.window, QPointF(5, 70)));
    // The viewport is 800 x 300: its near edges are inside, its far edges already outside.
    struct Edge {
        QPointF window;
        bool inside;
    };
    // The far edges lie at 10 + 800 = 810 and 20 + 300 = 320. Each outside case breaks one bound
    // only, so it shows which one failed.
    for (const Edge e : {Edge{{10, 20}, true}, Edge{{809.5, 319.5}, true}, Edge{{810, 70}, false},
                         Edge{{60, 320}, false}, Edge{{9.5, 70}, false}}) {
        const auto converted = g.documentPoint(&a.window, e.window);
        EXPECT_EQ(converted.has_value(), e.inside) << e.window.x() << ", " << e.window.y();
    }
    // The same point was inside for the right window, so it is the window that rules it out here.
    QWidget other;
    EXPECT_FALSE(g.documentPoint(&other, QPointF(60, 70)));
    EXPECT_FALSE(g.documentPoint(nullptr, QPointF(60, 70)));
}

TEST(TimelineScrollGeometryTest, RegistryFollowsTheLatestTimelineOfAProject) {
    Area first(1000, 300), second(1000, 300);
    QObject project;
    TimelineScrollGeometry g1, g2;
    g1.attach(first.area, &project);
    g2.attach(second.area, &project);
    // The older geometry detaches after the newer one has registered. It may remove only its own
    // entry, or the project would lose its current timeline.
    g1.attach(nullptr, &project);
    EXPECT_EQ(TimelineScrollGeometry::registered(&project), &g2);
    EXPECT_EQ(g1.offset(), QPointF(0, 0));
    g2.attach(nullptr, &project);
    EXPECT_EQ(TimelineScrollGeometry::registered(&project), nullptr);
}

TEST(TimelineMarqueeGestureTest, ThresholdModifiersScrollAndSplitTool) {
    Area a(5000, 1000);
    QObject project;
    TimelineScrollGeometry g;
    g.attach(a.area, &project);
    const auto near = platform::Uuid::random(), far = platform::Uuid::random(), old = platform::Uuid::random();
    EditSelection selection;
    // This clip is in none of the rows, so no band can hit it: it stays selected only when the
    // gesture extends the selection.
    selection.clipIDs = {old};
    selection.rulerSelected = true;
    bool splitting = false;
    int peeks = 0;
    TimelineMarqueeGesture::Source source;
    // At 100 pixels per second the near clip covers x 100 to 200 and the far one x 900 to 1000.
    source.rows = [&] {
        return std::vector<TimelineMarquee::Row>{
            {0, 100, false,
             {{near, 1, 2, TimelineMarquee::Kind::clip, 6}, {far, 9, 10, TimelineMarquee::Kind::clip, 6}}}};
    };
    // The callbacks capture the locals by reference, so the gesture sees later changes to them,
    // such as `splitting` being turned on.
    source.pixelsPerSecond = [] { return 100.0; };
    source.selection = [&] { return selection; };
    source.setSelection = [&](const EditSelection& s) { selection = s; };
    source.splitToolActive = [&] { return splitting; };
    source.endPeek = [&] { ++peeks; };
    TimelineMarqueeGesture gesture(source, &g);

    // A drag shorter than 4 points changes nothing.
    gesture.press({50, 50});
    // Moves by 2 and 2, about 2.8 points in all, so no session starts and the release writes
    // nothing.
    gesture.move({52, 52}, Qt::NoModifier);
    EXPECT_FALSE(gesture.session());
    gesture.release();
    EXPECT_EQ(selection.clipIDs, (std::set<platform::Uuid>{old}));
    EXPECT_EQ(peeks, 0);

    // Ctrl extends: the old clip stays, the ruler selection goes. What counts is the key held
    // when the band starts (after 4 points), not at the press: here it was pressed between.
    gesture.press({50, 50});
    gesture.move({51, 50}, Qt::NoModifier);
    // The band now runs from x 50 to 150 and touches the near clip only.
    gesture.move({150, 60}, Qt::ControlModifier);
    ASSERT_TRUE(gesture.session());
    EXPECT_TRUE(gesture.session()->additive);
    EXPECT_EQ(gesture.liveHit()->clips, (std::set<platform::Uuid>{old, near}));
    // The content scrolls under the still pointer: the band grows to the far clip.
    g.setScroll(800, 0);
    // The pointer stays at 150 in the visible area, which is document x 950 after the scroll and
    // so within the far clip. The anchor is kept in document coordinates and does not move.
    gesture.contentScrolled();
    EXPECT_EQ(gesture.liveHit()->clips, (std::set<platform::Uuid>{old, near, far}));
    EXPECT_EQ(gesture.session()->anchor, (TimelineMarquee::Point{50, 50}));
    gesture.release();
    // Until the release the band's result lives in liveHit only; the release writes it to the
    // selection and ends the peek once.
    EXPECT_EQ(selection.clipIDs, (std::set<platform::Uuid>{old, near, far}));
    EXPECT_FALSE(selection.rulerSelected);
    EXPECT_FALSE(gesture.liveHit());
    EXPECT_EQ(peeks, 1);

    // Without a modifier the band replaces the selection.
    g.setScroll(0, 0);
    gesture.press({100, 10});
    gesture.move({120, 20}, Qt::NoModifier);
    gesture.move({121, 20}, Qt::ShiftModifier);  // a key pressed once the band runs changes nothing
    EXPECT_FALSE(gesture.session()->additive);
    gesture.release();
    EXPECT_EQ(selection.clipIDs, (std::set<platform::Uuid>{near}));

    splitting = true;
    // With the split tool active, press and move both report the event as not taken.
    EXPECT_FALSE(gesture.press({100, 10}));
    EXPECT_FALSE(gesture.move({300, 20}, Qt::NoModifier));
    EXPECT_FALSE(gesture.session());
}

namespace {

// The controller is built from target() before the constructor body attaches the geometry. That
// works because the callbacks capture `this` and read the fields when called, not when made.
struct ZoomFixture {
    Area area{20000, 2000};
    QObject project;
    TimelineScrollGeometry geometry;
    TimelineState state;
    TimelineRowHeights heights;
    double pps = 100;
    double playhead = 0;
    int heightWrites = 0;
    TimelineZoomController controller{target(), &geometry};

    ZoomFixture() {
        // Replaces the width of 20000 given above, so the content matches the zoom from the start:
        // 100 x 60 = 6000.
        area.content->setFixedWidth(static_cast<int>(pps * 60));
        geometry.attach(area.area, &project);
    }

    TimelineZoomController::Target target() {
        TimelineZoomController::Target t;
        t.pixelsPerSecond = [this] { return pps; };
        // The view's content is as wide as one minute of timeline at the zoom.
        t.setPixelsPerSecond = [this](double v) {
            // The content has to grow along with the zoom, because scrolling is clamped to it: at
            // 150 it is 9000 wide and can scroll to 8200.
            pps = v;
            area.content->setFixedWidth(static_cast<int>(v * 60));
        };
        t.playhead = [this] { return playhead; };
        t.rows = [this] { return TimelineRowSpec::rows(state, heights); };
        t.rowHeights = [this] { return heights; };
        t.setRowHeights = [this](TimelineRowHeights h) {
            heights = std::move(h);
            // Counts the writes, so a test can tell a refused zoom from one that wrote the same
            // heights again.
            ++heightWrites;
        };
        return t;
    }
};

}  // namespace

TEST(TimelineZoomControllerTest, HorizontalZoomKeepsTheAnchorStill) {
    ZoomFixture f;
    f.controller.zoomHorizontally(150, TimelineZoom::HorizontalAnchor::fixed(20, 300));
    EXPECT_EQ(f.pps, 150);
    // Second 20 lies at 20 x 150 = 3000 and has to stay at x 300, so the offset is 2700.
    EXPECT_EQ(f.geometry.offset().x(), 2700);

    f.controller.zoomHorizontally(10000, TimelineZoom::HorizontalAnchor::playheadOrCenter());
    QCoreApplication::processEvents();
    // The zoom asked for, 10000, is held to 4800.
    EXPECT_EQ(f.pps, 4800);
    // The playhead at 0 is off screen: the middle of the visible area (x 400, 3100 / 150 s) stays.
    EXPECT_NEAR(f.geometry.offset().x(), 3100.0 / 150 * 4800 - 400, 1);

    f.geometry.setScroll(500, std::nullopt);
    // If the anchor were applied, second 1 at x 0 would move the scroll to 4800.
    f.controller.zoomHorizontally(4800, TimelineZoom::HorizontalAnchor::fixed(1, 0));  // unchanged: no scroll
    EXPECT_EQ(f.geometry.offset().x(), 500);
    // A zoom that is not a number is ignored and leaves the scale as it was.
    f.controller.zoomHorizontally(std::nan(""), TimelineZoom::HorizontalAnchor::fixed(1, 0));
    EXPECT_EQ(f.pps, 4800);
}

TEST(TimelineZoomControllerTest, KeysAndWheelZoomTheRows) {
    ZoomFixture f;
    EditLane lane;
    f.state.overlayTracks = {lane};
    // The rows start with heights of their own, so the zoom below has to replace these with one
    // uniform height, not just set it beside them.
    f.heights.main = 80;
    f.heights.lanes[lane.id] = 40;

    const QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_TRUE(f.controller.key(down, QPointF(10, 120)));  // over the main row: 80 x 1.25
    EXPECT_EQ(f.heights.uniform, 100);
    EXPECT_FALSE(f.heights.main);
    EXPECT_TRUE(f.heights.lanes.empty());

    const QKeyEvent plain(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    EXPECT_FALSE(f.controller.key(plain, std::nullopt));
    // The count is still the one from the Ctrl press: a plain arrow key is left to others and
    // writes nothing.
    EXPECT_EQ(f.heightWrites, 1);

    // Ctrl+Shift+wheel (the stand-in for Alt) zooms the rows; one notch down shrinks them.
    const QWheelEvent shifted(QPointF(10, 100), QPointF(10, 100), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::ControlModifier | Qt::ShiftModifier, Qt::NoScrollPhase, false);
    EXPECT_TRUE(f.controller.wheel(shifted));
    // A notch of 120 scales by e to the power 0.25, down or up: here 100 becomes about 77.9, while
    // the horizontal zoom stays put.
    EXPECT_NEAR(*f.heights.uniform, 100 * std::exp(-0.25), 1e-9);
    EXPECT_EQ(f.pps, 100);

    const QWheelEvent ctrl(QPointF(200, 100), QPointF(200, 100), QPoint(), QPoint(0, 120), Qt::NoButton,
                           Qt::ControlModifier, Qt::NoScrollPhase, false);
    EXPECT_TRUE(f.controller.wheel(ctrl));
    EXPECT_NEAR(f.pps, 100 * std::exp(0.25), 1e-9);
    // The time under the pointer (2 s at x 200) stays under it.
    EXPECT_NEAR(f.geometry.offset().x(), 2 * f.pps - 200, 1);

    const QWheelEvent scroll(QPointF(200, 100), QPointF(200, 100), QPoint(), QPoint(0, -120), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
    // A wheel without modifiers is reported as not handled, which leaves it free for ordinary
    // scrolling.
    EXPECT_FALSE(f.controller.wheel(scroll));
}

TEST(TimelineZoomControllerTest, RowAnchorStaysInPlace) {
    ZoomFixture f;
    for (int i = 0; i < 6; ++i) f.state.audioTracks.push_back(EditLane{});
    f.geometry.setScroll(std::nullopt, 100);
    // Pointer 50 points into the visible area: content y 150.
    const auto anchor = f.controller.verticalAnchor(QPointF(10, 50));
    ASSERT_TRUE(anchor);
    f.controller.zoomRows(2, anchor);
    // The spans are worked out again from the new heights, since the zoom has moved the rows. The
    // anchor's place in them less the scroll offset has to be 50 still.
    const auto spans = TimelineZoomAnchor::rowSpans(TimelineRowLayout::resolve(TimelineRowSpec::rows(f.state, f.heights)));
    EXPECT_NEAR(*TimelineZoomAnchor::y(anchor->point, spans) - f.geometry.offset().y(), 50, 1);
    // Factors of zero and below are refused before any height is written, so the count stays at 1.
    f.controller.zoomRows(0, anchor);
    f.controller.zoomRows(-1, anchor);
    EXPECT_EQ(f.heightWrites, 1);
}
