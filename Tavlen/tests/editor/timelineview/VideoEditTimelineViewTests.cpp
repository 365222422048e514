/*
 * Drives a timeline view over a real project with synthetic mouse, wheel, gesture and context-menu
 * events, then checks the selection, clock, scroll offset, layout and painted pixels. Most tests
 * share a fixture that owns the project and the view built on it. The usual path is to set the
 * scale, show the view, load clips, look up a row for its y position and send an event to the
 * scroll area's viewport. Expected times follow from (viewport x + scroll offset) / pixels per
 * second, so each test fixes the scale first or reads it back. Posted events are pumped wherever a
 * result may arrive after the current turn.
 */
#include "Tavlen/editor/timelineview/TimelineEmptyState.h"
#include "Tavlen/editor/timelineview/TimelineHeaderColumn.h"
#include "Tavlen/editor/timelineview/TimelineHeaderRow.h"
#include "Tavlen/editor/timelineview/TimelinePointerHit.h"
#include "Tavlen/editor/timelineview/TimelineRuler.h"
#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "model/timeline/SettingsStore.h"

#include "TimelineViewTestSupport.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPointingDevice>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// A base class rather than a member: bases are constructed before the fixture's members, so the
// application exists by the time the project is built.
struct WithApplication {
    WithApplication() { ensureApplication(); }
};

class TimelineViewTest : public ::testing::Test, WithApplication {
protected:
    // Declared before the view, which is built on it and its clock. Members are destroyed in
    // reverse order, so the view goes first.
    VideoEditProject project;
    std::unique_ptr<PlainBlocksTimelineView> view;

    // Until this runs the view is null, and area(), viewport() and row() must not be used. The
    // event pump lets the posted show and resize work finish before a test reads any geometry.
    void show(int width = 950, int height = 300) {
        view = std::make_unique<PlainBlocksTimelineView>(project, project.clock());
        view->resize(width, height);
        view->show();
        QCoreApplication::processEvents();
    }
    // Replaces the whole timeline state instead of adding to it: lanes not passed are gone
    // afterwards, and an empty main list empties the timeline. It touches only the project, so it
    // also works before show().
    void setClips(std::vector<EditClip> main, std::vector<std::vector<EditClip>> overlays = {},
                  std::vector<std::vector<EditClip>> audio = {}) {
        TimelineState s;
        s.mainClips = main;
        std::vector<EditLane> o, a;
        auto lane = [](std::vector<EditClip> clips) {
            EditLane l;
            l.clips = clips;
            return l;
        };
        for (auto& clips : overlays) o.push_back(lane(clips));
        for (auto& clips : audio) {
            // The lists were taken by value, so marking the clips as audio does not alter the
            // caller's copies.
            for (EditClip& c : clips) c.isAudioOnly = true;
            a.push_back(lane(clips));
        }
        s.overlayTracks = o;
        s.audioTracks = a;
        project.setState(std::move(s));
        QCoreApplication::processEvents();
    }
    TimelineCanvasArea& area() { return *view->scrollArea(); }
    QWidget* viewport() { return view->scrollArea()->viewport(); }
    // The reference points into the view's current layout. Look the row up again after a change of
    // clips or row heights instead of keeping it. An unknown id throws, which fails the test with
    // the id in the message.
    const TimelineRowLayout& row(const std::string& id) {
        for (const TimelineRowLayout& r : view->layout().layouts)
            if (r.spec.id == id) return r;
        throw std::runtime_error("no row " + id);
    }
    // The image is in device pixels, so callers multiply view coordinates by its
    // devicePixelRatio() before sampling.
    QImage grab() { return viewport()->grab().toImage(); }
};

TEST_F(TimelineViewTest, AnEmptyTimelineShowsOnlyThePlaceholderUntilTheFirstClip) {
    show();
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_FALSE(view->headerColumn()->isVisible());
    EXPECT_FALSE(area().isVisible());
    // The scroll geometry is registered for the project only while there are clips to scroll: it
    // is absent here, present after the first clip and gone again once the timeline is emptied.
    EXPECT_EQ(TimelineScrollGeometry::registered(&project), nullptr);
    EXPECT_EQ(view->emptyState()->text().toStdString(), "Drag material here and start to create");
    // The placeholder's frame keeps 24 points from the left and right edges and is centred
    // vertically, with one point allowed for rounding.
    const QRectF frame = view->emptyState()->frameRect();
    EXPECT_DOUBLE_EQ(frame.left(), 24);
    EXPECT_DOUBLE_EQ(frame.right(), view->emptyState()->width() - 24);
    EXPECT_NEAR(frame.center().y(), view->emptyState()->height() / 2.0, 1);

    setClips({plainClip(0, 4)});
    EXPECT_FALSE(view->showsEmptyState());
    EXPECT_TRUE(view->headerColumn()->isVisible());
    EXPECT_TRUE(area().isVisible());
    EXPECT_EQ(TimelineScrollGeometry::registered(&project), &view->interaction().scrollGeometry);

    setClips({});
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_EQ(TimelineScrollGeometry::registered(&project), nullptr);
}

TEST_F(TimelineViewTest, TheContentIsAsWideAsTheTimelineAndTheScrollBarsSayIt) {
    project.setPixelsPerSecond(100);
    show(950, 300);
    setClips({plainClip(0, 10)});
    // 10 s at 100 pixels per second is 1000, and 320 more follow the last clip.
    EXPECT_DOUBLE_EQ(view->contentWidth(), 1320);
    EXPECT_EQ(area().horizontalScrollBar()->maximum(), 1320 - viewport()->width());
    project.setPixelsPerSecond(24);
    // The sum would be 10 x 24 + 320 = 560 here, so 600 is a lower limit on the width. No events
    // are pumped after the scale changes, so the width and the scroll range must both be right at
    // once.
    EXPECT_DOUBLE_EQ(view->contentWidth(), 600);
    EXPECT_EQ(area().horizontalScrollBar()->maximum(), std::max(0, 600 - viewport()->width()));
}

TEST_F(TimelineViewTest, AClickPastTheEndClearsTheSelectionAndPutsThePlayheadAtTheEnd) {
    project.setPixelsPerSecond(50);
    show(950, 300);
    EditClip clip = plainClip(0, 12);
    setClips({clip});
    project.selectClips({clip.id});
    ASSERT_FALSE(project.selection().clipIDs.empty());
    const TimelineRowLayout& main = row("main");
    // On the main track's background, past the clip's end at 12 s (x = 600).
    click(viewport(), QPointF(750, main.midY));
    EXPECT_TRUE(project.selection().clipIDs.empty());
    // x 750 at 50 pixels per second is 15 s, which is held to the timeline's end at 12 s.
    EXPECT_DOUBLE_EQ(project.clock().time(), 12);
    EXPECT_TRUE(view->pressed.empty());

    // A click on the clip goes to its block, not to the background.
    click(viewport(), QPointF(100, main.midY));
    ASSERT_EQ(view->pressed.size(), 1u);
    EXPECT_EQ(view->pressed.front(), clip.id);
    // x 100 would be 2 s. The playhead staying at 12 shows that the block took the press and the
    // background did not seek.
    EXPECT_DOUBLE_EQ(project.clock().time(), 12);

    // Below every row the empty space still takes the click.
    click(viewport(), QPointF(150, viewport()->height() - 4));
    // 150 / 50 = 3 s: inside the timeline, so nothing is clamped this time.
    EXPECT_DOUBLE_EQ(project.clock().time(), 3);
}

TEST_F(TimelineViewTest, ThePinnedRulerStaysAtTheTopWhileTheRowsScroll) {
    project.setPixelsPerSecond(100);
    show(950, 200);
    std::vector<std::vector<EditClip>> overlays(4, std::vector<EditClip>{plainClip(0, 6)});
    setClips({plainClip(0, 8)}, overlays, {{plainClip(0, 8)}});
    // Six lanes in a view 200 high must leave more than 120 to scroll. With less, setValue(120)
    // would be clamped and the offsets below would not hold.
    ASSERT_GT(area().verticalScrollBar()->maximum(), 120);
    area().verticalScrollBar()->setValue(120);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->interaction().scrollGeometry.offset().y(), 120);

    // The ruler's item sits at the scroll offset, and a press there seeks and selects the ruler.
    std::unique_ptr<TimelineCanvasItem> top = area().itemAt(QPointF(300, 14));
    ASSERT_NE(top, nullptr);
    EXPECT_NE(dynamic_cast<TimelineRulerItem*>(top.get()), nullptr);
    // Item frames are in content coordinates while itemAt() takes a viewport point. The ruler's
    // top therefore moves from 2 to 122 with the scroll, and the same viewport y of 14 still hits
    // it.
    EXPECT_DOUBLE_EQ(top->frame().top(), 2 + 120);
    click(viewport(), QPointF(300, 14));
    EXPECT_TRUE(project.selection().rulerSelected);
    // The horizontal scroll is still 0, so x 300 at 100 pixels per second is 3 s.
    EXPECT_DOUBLE_EQ(project.clock().time(), 3);

    // Drawn: the backdrop hides the rows scrolled under the ruler; below it a block shows.
    const QImage image = grab();
    const double s = image.devicePixelRatio();
    const QColor backdrop = AppThemes::windowBackground(AppThemeStore::shared().theme());
    int blockInRuler = 0, blockBelow = 0;
    // Walks down the column at x 200, which is 2 s and lies inside every clip. The first loop
    // covers y 0 to 27 under the ruler, the second everything from 34 down; the strip between them
    // is counted in neither.
    for (int y = 0; y < static_cast<int>(28 * s); ++y)
        if (image.pixelColor(static_cast<int>(200 * s), y) == kBlockColour) ++blockInRuler;
    for (int y = static_cast<int>(34 * s); y < image.height(); ++y)
        if (image.pixelColor(static_cast<int>(200 * s), y) == kBlockColour) ++blockBelow;
    EXPECT_EQ(blockInRuler, 0);
    EXPECT_GT(blockBelow, 0);
    EXPECT_EQ(image.pixelColor(static_cast<int>(60 * s), static_cast<int>(3 * s)), backdrop);
}

TEST_F(TimelineViewTest, CtrlWheelZoomsAboutThePointerAndAPlainWheelScrolls) {
    project.setPixelsPerSecond(100);
    show(950, 300);
    setClips({plainClip(0, 60)});
    area().horizontalScrollBar()->setValue(1000);
    const QPointF pointer(300, row("main").midY);
    const double before = (pointer.x() + area().offset().x()) / project.pixelsPerSecond();
    ASSERT_DOUBLE_EQ(before, 13);
    // The three notches are sent without pumping events between them, so each must start from the
    // scale and scroll the one before has already set. The factors multiply: 100 x e^0.75 is about
    // 211.7 pixels per second.
    for (int notch = 0; notch < 3; ++notch) {
        QWheelEvent wheel(pointer, viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport(), &wheel);
    }
    QCoreApplication::processEvents();
    EXPECT_NEAR(project.pixelsPerSecond(), 100 * std::exp(0.25 * 3), 1e-6);
    const double after = (pointer.x() + area().offset().x()) / project.pixelsPerSecond();
    // Scroll bars hold whole numbers, so the time can be kept only to within one pixel. Here 13 s
    // lies at about 2752, which asks for a scroll of about 2452 to stay at x 300.
    EXPECT_NEAR(after, before, 1.0 / project.pixelsPerSecond());

    const double zoomed = project.pixelsPerSecond();
    const int x = area().horizontalScrollBar()->value();
    const int y = area().verticalScrollBar()->value();
    // With Shift held, a vertical turn moves the horizontal bar. A downward notch goes right, and
    // neither the vertical bar nor the scale may change.
    QWheelEvent plain(pointer, viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport(), &plain);
    EXPECT_DOUBLE_EQ(project.pixelsPerSecond(), zoomed);
    EXPECT_GT(area().horizontalScrollBar()->value(), x);
    EXPECT_EQ(area().verticalScrollBar()->value(), y);
}

// The wheel zoom rule by delta and place: the factor is e^(0.025 x the vertical delta in
// points, a notch counting 10), so a positive delta (the wheel turned up) zooms in, as Linux
// programs do; over the rows the time under
// the pointer stays, over a scroll bar (no time under the pointer) the playhead does.
TEST_F(TimelineViewTest, CtrlWheelZoomFactorAndAnchorByDeltaAndPlace) {
    struct Case {
        const char* name;
        // The turn as Qt reports it in eighths of a degree, 120 to a notch; the field after it is
        // the finer delta that some devices send as well.
        QPoint angle;
        QPoint pixels;
        bool overScrollBar;
        Qt::KeyboardModifiers modifiers;
        double factor;
    };
    // The factor is the expected scale divided by the starting 100. Half a notch is 5 points, so
    // e^(0.025 x 5) = e^0.125. In the row with both deltas their signs differ: zooming out by
    // e^-0.1 proves that the pixel delta of -4 was used and the angle of 120 was not.
    const Case cases[] = {
        {"a notch up zooms in", {0, 120}, {}, false, Qt::ControlModifier, std::exp(0.25)},
        {"a notch down zooms out", {0, -120}, {}, false, Qt::ControlModifier, std::exp(-0.25)},
        {"half a notch up", {0, 60}, {}, false, Qt::ControlModifier, std::exp(0.125)},
        {"points where the device gives them", {0, 120}, {0, -4}, false, Qt::ControlModifier, std::exp(-0.1)},
        {"no delta", {}, {}, false, Qt::ControlModifier, 1},
        {"without Ctrl it scrolls", {0, 120}, {}, false, Qt::NoModifier, 1},
        {"over the scroll bar, up", {0, 120}, {}, true, Qt::ControlModifier, std::exp(0.25)},
        {"over the scroll bar, down", {0, -120}, {}, true, Qt::ControlModifier, std::exp(-0.25)},
    };
    setClips({plainClip(0, 60)});
    show(950, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left its own scale and scroll, so each case puts both back before
        // sending its event.
        project.setPixelsPerSecond(100);
        QCoreApplication::processEvents();
        area().horizontalScrollBar()->setValue(1000);
        project.clock().seek(15);  // at x 500 of the visible area
        QCoreApplication::processEvents();
        // Over the scroll bar the event goes to the bar itself and the pointer is in the bar's
        // coordinates, so its x of 300 says nothing about a time.
        QWidget* target = c.overScrollBar ? static_cast<QWidget*>(area().horizontalScrollBar()) : viewport();
        const QPointF pointer = c.overScrollBar ? QPointF(300, 4) : QPointF(300, row("main").midY);
        // What stays: the time under the pointer, or the playhead.
        const double kept = c.overScrollBar ? 15 : 13;
        const double keptX = c.overScrollBar ? 500 : 300;
        QWheelEvent wheel(pointer, target->mapToGlobal(pointer), c.pixels, c.angle, Qt::NoButton, c.modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &wheel);
        QCoreApplication::processEvents();
        EXPECT_NEAR(project.pixelsPerSecond(), 100 * c.factor, 1e-6);
        // Without Ctrl the wheel scrolls, so no point is expected to stay in place. For a notch up
        // the scale becomes about 128.4: keeping 13 s at x 300 takes a scroll of about 1369, and
        // keeping the playhead's 15 s at x 500 takes about 1426.
        if (c.modifiers.testFlag(Qt::ControlModifier)) {
            EXPECT_NEAR(kept * project.pixelsPerSecond() - area().offset().x(), keptX, 1);
        }
    }
}

// Messages of the timeline's zoom log, while a test listens.
std::vector<std::string>* zoomLogLines = nullptr;
// The handler that was installed before the test's own. Messages of other categories are passed on
// to it, so they are not swallowed while the test listens.
QtMessageHandler previousHandler = nullptr;
// Qt takes a plain function pointer here, which cannot capture anything, so the destination is
// reached through the file-level pointer. The category may be null and is checked before a string
// is made from it.
void catchZoomLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (zoomLogLines && context.category && std::string(context.category) == "com.tavlen.Tavlen.timeline-zoom")
        zoomLogLines->push_back(message.toStdString());
    else if (previousHandler)
        previousHandler(type, context, message);
}

TEST_F(TimelineViewTest, APinchZoomsAboutWhereItBeganAndWithAltZoomsTheRows) {
    project.setPixelsPerSecond(100);
    show(950, 300);
    setClips({plainClip(0, 60)});
    area().horizontalScrollBar()->setValue(800);
    // Sends one native gesture event to the viewport and returns true only if it was both handled
    // and accepted. For a zoom, the value is the change in scale since the last event, not the
    // total. Modifiers are set afterwards because the constructor takes none.
    auto gesture = [this](Qt::NativeGestureType type, QPointF at, double value, Qt::KeyboardModifiers modifiers = {}) {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, at, at, viewport()->mapToGlobal(at),
                              value, QPointF(), 1);
        e.setModifiers(modifiers);
        return QCoreApplication::sendEvent(viewport(), &e) && e.isAccepted();
    };
    const QPointF start(400, row("main").midY);
    const double anchor = (start.x() + area().offset().x()) / 100;  // 12 s
    EXPECT_TRUE(gesture(Qt::BeginNativeGesture, start, 0));
    // The fingers drift; the time under where the pinch began stays put.
    EXPECT_TRUE(gesture(Qt::ZoomNativeGesture, start + QPointF(60, 0), 0.5));
    EXPECT_TRUE(gesture(Qt::ZoomNativeGesture, start + QPointF(90, 0), 0.2));
    EXPECT_TRUE(gesture(Qt::ZoomNativeGesture, start, -1.0));  // -1 or less changes nothing
    EXPECT_TRUE(gesture(Qt::EndNativeGesture, start, 0));
    QCoreApplication::processEvents();
    // The steps multiply: 0.5 and 0.2 give 1.5 x 1.2 = 1.8, where adding them would give 1.7. The
    // step of -1 would make the factor 0 and is ignored. Keeping 12 s at x 400 then needs a scroll
    // of 12 x 180 - 400 = 1760.
    EXPECT_NEAR(project.pixelsPerSecond(), 100 * 1.5 * 1.2, 1e-9);
    EXPECT_NEAR((start.x() + area().offset().x()) / project.pixelsPerSecond(), anchor, 1.0 / project.pixelsPerSecond());

    // Alt (Option) held when the pinch begins zooms the rows; any other key leaves it a time zoom.
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool rows;
    };
    const Case cases[] = {
        {"Alt", Qt::AltModifier, true},
        {"Shift", Qt::ShiftModifier, false},
        {"Ctrl", Qt::ControlModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scale and height carry over from case to case, so both are read afresh. Alt leaves the
        // scale at 180, Shift takes it to 225 and Ctrl to 281.25.
        const double pps = project.pixelsPerSecond();
        const double height = row("main").spec.height;
        std::vector<std::string> log;
        zoomLogLines = &log;
        previousHandler = qInstallMessageHandler(catchZoomLog);
        // Only the beginning carries the modifier. The zoom and the end are sent without one, so
        // the kind of pinch must be remembered from its start.
        EXPECT_TRUE(gesture(Qt::BeginNativeGesture, start, 0, c.modifiers));
        EXPECT_TRUE(gesture(Qt::ZoomNativeGesture, start, 0.25));
        EXPECT_TRUE(gesture(Qt::EndNativeGesture, start, 0));
        // An end with no pinch running (its beginning went elsewhere) ends one all the same.
        EXPECT_TRUE(gesture(Qt::EndNativeGesture, start, 0));
        // The handler writes into this iteration's local list, so both must be undone before the
        // list goes away. Nothing between installing it and here may leave the loop body early,
        // which is why the checks there are EXPECT and not ASSERT.
        qInstallMessageHandler(previousHandler);
        zoomLogLines = nullptr;
        QCoreApplication::processEvents();
        if (c.rows) {
            EXPECT_DOUBLE_EQ(project.pixelsPerSecond(), pps);
            EXPECT_GT(row("main").spec.height, height);
        } else {
            EXPECT_NEAR(project.pixelsPerSecond(), pps * 1.25, 1e-9);
            EXPECT_DOUBLE_EQ(row("main").spec.height, height);
        }
        // One line for the beginning and one for each of the two ends; the zoom step itself logs
        // nothing. The stray end repeats the first end's text, so the scale it reports is
        // unchanged.
        EXPECT_EQ(log.size(), 3u);
        // The checks below index three lines, so a wrong count moves on to the next case.
        if (log.size() != 3) continue;
        EXPECT_EQ(log[0].rfind("magnify began", 0), 0u) << log[0];
        EXPECT_EQ(log[1].rfind("magnify ended at scale ", 0), 0u) << log[1];
        EXPECT_EQ(log[2], log[1]);
    }
}

TEST_F(TimelineViewTest, HoveringPreviewsTheTimeUnderThePointerUnlessPlaybackOrAMarkerHoldsIt) {
    project.setPixelsPerSecond(100);
    show(950, 300);
    setClips({plainClip(0, 20)});
    const double y = row("main").midY;
    // A move with no button held, which is what makes it a hover and not a drag.
    auto hover = [this](QPointF at) {
        QMouseEvent e(QEvent::MouseMove, at, viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(viewport(), &e);
    };
    hover(QPointF(250, y));
    ASSERT_TRUE(project.clock().peekTime());
    EXPECT_DOUBLE_EQ(*project.clock().peekTime(), 2.5);
    hover(QPointF(250.4, y));  // less than half a point: the same peek
    EXPECT_DOUBLE_EQ(*project.clock().peekTime(), 2.5);
    // While a marker is hovered the pointer moves no preview, and leaving keeps the marker's peek.
    view->peekMarker(7);
    // The marker's time goes to the clock's peek as given. The hover that follows at x 400 would
    // be 4 s, so a peek still at 7 shows that the marker holds it.
    EXPECT_DOUBLE_EQ(*project.clock().peekTime(), 7);
    hover(QPointF(400, y));
    EXPECT_DOUBLE_EQ(*project.clock().peekTime(), 7);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(viewport(), &leave);
    EXPECT_TRUE(project.clock().peekTime());
    view->peekMarker(std::nullopt);
    EXPECT_FALSE(project.clock().peekTime());
    // With no marker holding the peek, the same leave event that was ignored above now clears it.
    hover(QPointF(300, y));
    QCoreApplication::sendEvent(viewport(), &leave);
    EXPECT_FALSE(project.clock().peekTime());
}

// The content moving under a still pointer moves the hover preview with it at once: the peek
// (the preview's frame and the hover line) is the time under the pointer right after a Ctrl+wheel
// zoom or a scroll, with no further pointer move. Zooming out at the start cannot keep the time
// under the pointer (the scroll stops at 0), so that time changes.
TEST_F(TimelineViewTest, TheHoverPreviewFollowsTheTimeUnderAStillPointerAfterAZoomOrScroll) {
    struct Case {
        const char* name;
        int scrollX;
        QPoint angle;
        Qt::KeyboardModifiers modifiers;
    };
    // In the first case 3 s is under the pointer at x 300. At the new scale of about 77.9 it would
    // lie at x 234, and keeping it at 300 would need a negative scroll. The bar stays at 0, so the
    // peek must move to 300 / 77.9, about 3.85 s.
    const Case cases[] = {
        {"zoom out at the start", 0, {0, -120}, Qt::ControlModifier},
        {"zoom in", 0, {0, 120}, Qt::ControlModifier},
        {"zoom out scrolled", 600, {0, -120}, Qt::ControlModifier},
        {"a plain wheel scrolls", 600, {0, -120}, Qt::NoModifier},
    };
    show(950, 300);
    setClips({plainClip(0, 60)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project.setPixelsPerSecond(100);
        QCoreApplication::processEvents();
        area().horizontalScrollBar()->setValue(c.scrollX);
        QCoreApplication::processEvents();
        const QPointF pointer(300, row("main").midY);
        QMouseEvent move(QEvent::MouseMove, pointer, viewport()->mapToGlobal(pointer), Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(viewport(), &move);
        ASSERT_TRUE(project.clock().peekTime());
        // The state before the wheel: 3 s with no scroll, or (300 + 600) / 100 = 9 s when
        // scrolled. If this is already wrong, the comparison after the wheel proves nothing.
        ASSERT_NEAR(*project.clock().peekTime(), (300.0 + c.scrollX) / 100, 1e-9);
        QWheelEvent wheel(pointer, viewport()->mapToGlobal(pointer), QPoint(), c.angle, Qt::NoButton, c.modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport(), &wheel);
        QCoreApplication::processEvents();
        const double under = (pointer.x() + area().offset().x()) / project.pixelsPerSecond();
        ASSERT_TRUE(project.clock().peekTime());
        // A pointer change of less than half a point leaves the peek as it was, so the peek may
        // differ from the exact time by that much.
        EXPECT_NEAR(*project.clock().peekTime(), under, 0.5 / project.pixelsPerSecond());
        // The hover line is drawn at the peek: under the pointer, within half a point.
        EXPECT_NEAR(*project.clock().peekTime() * project.pixelsPerSecond() - area().offset().x(), pointer.x(), 0.5);
        // Drops the peek, so the next case's move has to set its own.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(viewport(), &leave);
    }
}

TEST_F(TimelineViewTest, OnlyTheLastSetScrollOfATurnIsAppliedAgainAfterIt) {
    project.setPixelsPerSecond(100);
    show(950, 200);
    // Four overlay lanes make the rows taller than the 200-high view, so that a vertical scroll of
    // 20 is possible.
    std::vector<std::vector<EditClip>> overlays(4, std::vector<EditClip>{plainClip(0, 6)});
    setClips({plainClip(0, 60)}, overlays);
    TimelineScrollGeometry& geometry = view->interaction().scrollGeometry;
    // Each call scrolls at once and is also noted for a second pass after the current turn. An
    // empty axis is left where it is, so the two calls together give (1000, 20).
    geometry.setScroll(1000, std::nullopt);
    geometry.setScroll(std::nullopt, 20);
    EXPECT_EQ(geometry.offset(), QPointF(1000, 20));
    // Something else scrolls before the deferred pass: the first call must not come back.
    area().horizontalScrollBar()->setValue(500);
    QCoreApplication::processEvents();
    // The later call set only y, so the second pass writes y 20 again and leaves x at 500.
    // Repeating the earlier call as well would bring x back to 1000.
    EXPECT_EQ(geometry.offset(), QPointF(500, 20));
    // Clamped to the content on both axes.
    geometry.applyScroll(1e9, -40);
    EXPECT_EQ(geometry.offset(), QPointF(area().horizontalScrollBar()->maximum(), 0));
}

TEST_F(TimelineViewTest, SeventyMinutesAtTheTopZoomScrollToTheEndAndPaintTheLastClip) {
    project.setPixelsPerSecond(4800);
    show(950, 300);
    std::vector<EditClip> clips;
    for (int i = 0; i < 70; ++i) clips.push_back(plainClip(60.0 * i, 60));
    setClips(clips);
    ASSERT_DOUBLE_EQ(project.pixelsPerSecond(), 4800);
    // 70 clips of 60 s are 4200 s, which makes 20,160,000 pixels plus the 320 after the end.
    const double width = 4200.0 * 4800 + 320;
    // 16777215 is Qt's largest widget size, QWIDGETSIZE_MAX. Content this wide cannot be one
    // widget inside a scroll area, so the view has to draw the visible part by offset.
    ASSERT_GT(width, 16777215.0);
    EXPECT_DOUBLE_EQ(view->contentWidth(), width);

    area().horizontalScrollBar()->setValue(area().horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const double left = area().offset().x();
    EXPECT_DOUBLE_EQ(left, width - viewport()->width());
    // No widget of the view is anywhere near the content's width.
    for (const QWidget* w : view->findChildren<QWidget*>()) EXPECT_LE(w->width(), view->width()) << w->objectName().toStdString();

    // Cleared just before the grab, so that only items made for this one frame are counted.
    view->builtItems = 0;
    const QImage image = grab();
    const double s = image.devicePixelRatio();
    // At full scroll this comes to the viewport's width less 320, so the clip's end is in view.
    // The pixels 40 to either side of it must be block and background.
    const double end = 4200.0 * 4800 - left;  // the last clip's end in the viewport
    const int y = static_cast<int>(row("main").midY * s);
    EXPECT_EQ(image.pixelColor(static_cast<int>((end - 40) * s), y), kBlockColour);
    EXPECT_NE(image.pixelColor(static_cast<int>((end + 40) * s), y), kBlockColour);
    // Only the clip in view was made for the frame.
    EXPECT_GE(view->builtItems, 1);
    // One 60 s clip is 288,000 pixels wide at this scale and fills the view by itself. A count
    // near 70 would mean that clips outside the view were built too.
    EXPECT_LE(view->builtItems, 2);
}

TEST_F(TimelineViewTest, AMarqueeOnEmptySpaceSelectsExceptUnderTheSplitTool) {
    project.setPixelsPerSecond(100);
    show(950, 300);
    // At 100 pixels per second the clips cover x 100 to 300 and x 500 to 700. The drags below span
    // x 50 to 250, which crosses the first and stays clear of the second.
    EditClip a = plainClip(1, 2), b = plainClip(5, 2);
    setClips({a, b});
    const double y = row("main").midY;
    // From empty space under the rows up across the first clip.
    project.setActiveTool(TimelineTool::split);
    // The split tool goes first, while nothing is selected, so an empty selection afterwards shows
    // that the drag selected nothing.
    drag(viewport(), QPointF(50, viewport()->height() - 6), QPointF(250, y));
    EXPECT_TRUE(project.selection().clipIDs.empty());
    EXPECT_FALSE(view->dragBox().marquee());

    project.setActiveTool(TimelineTool::select);
    drag(viewport(), QPointF(50, viewport()->height() - 6), QPointF(250, y));
    EXPECT_EQ(project.selection().clipIDs, std::set<platform::Uuid>{a.id});
    EXPECT_FALSE(view->dragBox().marquee());
}

TEST_F(TimelineViewTest, ContextClicksOpenPasteOnRowsAndAddMarkerOnTheRuler) {
    project.setPixelsPerSecond(100);
    show(950, 300);
    setClips({plainClip(0, 6)});
    struct Case {
        const char* name;
        QPointF at;
        const char* menu;  // empty: no menu
        const char* entry;
    };
    const Case cases[] = {
        {"track row", QPointF(700, row("main").midY), "timelineRowMenu", "Paste"},
        {"ruler", QPointF(300, 14), "rulerMenu", "Add Marker Here"},
        {"below the rows", QPointF(300, viewport()->height() - 4), "", ""},
    };
    for (const Case& c : cases) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, c.at.toPoint(), viewport()->mapToGlobal(c.at.toPoint()));
        QCoreApplication::sendEvent(viewport(), &e);
        QCoreApplication::processEvents();
        // A menu can remain a child of the view after it has closed, so visibility decides which
        // one is open.
        QMenu* open = nullptr;
        for (QMenu* m : view->findChildren<QMenu*>())
            if (m->isVisible()) open = m;
        if (!*c.menu) {
            EXPECT_EQ(open, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(open, nullptr) << c.name;
        EXPECT_EQ(open->objectName().toStdString(), c.menu) << c.name;
        ASSERT_EQ(open->actions().size(), 1) << c.name;
        EXPECT_EQ(open->actions().front()->text().toStdString(), c.entry) << c.name;
        if (std::string(c.menu) == "rulerMenu") {
            // "Add Marker Here" lands at the clicked time, not at the playhead.
            project.clock().seek(5);
            open->actions().front()->trigger();
            ASSERT_EQ(project.state().rulerMarkers.size(), 1u);
            // The click at x 300 is 3 s. The playhead was moved to 5 s before the entry was
            // triggered, so the two possible answers differ.
            EXPECT_NEAR(project.state().rulerMarkers.front().sourceTime, 3, 1e-9);
        }
        // Closed and pumped, so the next case's search does not find this menu still visible.
        open->close();
        QCoreApplication::processEvents();
    }
}

// The default heights a person set ("editVideoRowHeight", "editAudioRowHeight") are the
// heights of every track row without one of its own: the rows drawn, their headers and what
// a click lands on agree, row by row.
TEST(TimelineDefaultRowHeights, RowsHeadersAndHitsTakeThePreferredHeights) {
    // A plain test without the fixture, whose project is built with default services; this one
    // needs its settings in place when the project is constructed.
    ensureApplication();
    ProjectServices services;
    auto settings = std::make_shared<InMemorySettingsStore>();
    settings->setDouble("editVideoRowHeight", 90);
    settings->setDouble("editAudioRowHeight", 50);
    services.settings = settings;
    VideoEditProject project(services);
    TimelineState s;
    s.mainClips = {plainClip(0, 6)};
    // Two lanes of each kind, so that the heights are checked beyond the first overlay and the
    // first audio row.
    for (int i = 0; i < 2; ++i) {
        EditLane overlay, audio;
        overlay.clips = {plainClip(i, 3)};
        EditClip sound = plainClip(i, 3);
        sound.isAudioOnly = true;
        audio.clips = {sound};
        s.overlayTracks.push_back(overlay);
        s.audioTracks.push_back(audio);
    }
    project.setState(std::move(s));
    PlainBlocksTimelineView view(project, project.clock());
    view.resize(950, 700);
    view.show();
    QCoreApplication::processEvents();

    struct Case {
        const char* name;
        TrackSlot slot;
        double height;
    };
    const Case cases[] = {
        {"the upper overlay lane", TrackSlot::overlay(1), 90},
        {"the lower overlay lane", TrackSlot::overlay(0), 90},
        {"the main track", TrackSlot::main(), 90},
        {"the first audio lane", TrackSlot::audio(0), 50},
        {"the second audio lane", TrackSlot::audio(1), 50},
    };
    QWidget* viewport = view.scrollArea()->viewport();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimelineRowLayout* row = nullptr;
        for (const TimelineRowLayout& l : view.layout().layouts)
            if (l.spec.slot == c.slot) row = &l;
        ASSERT_NE(row, nullptr);
        EXPECT_DOUBLE_EQ(row->maxY - row->minY, c.height);
        const TimelineHeaderRow* header = view.headerColumn()->header(row->spec.id);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->height(), c.height);
        // The row and its header belong to different widgets, so their tops can be compared only
        // in global coordinates. Nothing is scrolled, so the row's content y is also its viewport
        // y.
        const QPoint rowTop = viewport->mapToGlobal(QPoint(0, static_cast<int>(row->minY)));
        EXPECT_EQ(header->mapToGlobal(QPoint(0, 0)).y(), rowTop.y());
        // A context click in the middle of the drawn row answers that row.
        const QPoint mid(200, static_cast<int>(row->midY));
        // The click is recorded in the window's coordinates, so the viewport point is mapped to
        // the window first. The hit is then worked out from that record, with no event sent.
        TimelinePointerHit::recordContextClick(viewport->window(), viewport->mapTo(viewport->window(), mid));
        const std::optional<TimelinePointerHit> hit = TimelinePointerHit::current(project, true);
        ASSERT_TRUE(hit && hit->row);
        EXPECT_EQ(hit->row->id, row->spec.id);
    }
    // The recorded click is held outside the view and the project, so it is dropped here to keep
    // later tests from seeing it.
    TimelinePointerHit::forgetContextClick();
}

}  // namespace
