// The timeline inside the real editor window, under a private Xvfb with openbox: clips made by
// ffmpeg on the main track, two overlay lanes and an audio lane, driven by real key, wheel,
// gesture and pointer events. Screenshots of each step go to $TAVLEN_SHOTS (default
// /tmp/orvik-timeline-e2e).
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/editor/import/MediaFileDropPlan.h"
#include "model/rules/ClipDragApply.h"
#include "Tavlen/editor/timelineview/TimelineDragController.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/editor/timelineview/TimelineHeaderColumn.h"
#include "Tavlen/editor/timelineview/TimelineHeaderRow.h"
#include "Tavlen/editor/timelineview/TimelineRowHeightHandle.h"
#include "Tavlen/editor/blocks/VolumeCurveOverlay.h"
#include "Tavlen/editor/timelineview/TransitionDragPayload.h"
#include "Tavlen/editor/transitions/TransitionCard.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/tests/JudgeRequirement.h"

#include "TimelineWindowDriver.h"
#include "TimelineXSession.h"

#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QUrl>
#include <QNativeGestureEvent>
#include <QScrollArea>
#include <QSet>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

using namespace tavlen;
using namespace tavlen::testing;
namespace fs = std::filesystem;

ORVIK_X_SESSION_CASE(TimelineEndToEnd)

namespace {

QString shotPath(const char* name) {
    return QString::fromStdString((shotFolder("orvik-timeline-e2e") / name).string());
}

class TimelineEndToEnd : public ::testing::Test {
protected:
    static constexpr double kPps = 60;

    void SetUp() override {
        ORVIK_X_SESSION_SET_UP(TimelineEndToEnd);
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        TransitionDragPayload::current.reset();  // a card's kind outlives a drag nothing took
        const fs::path dir = folder();
        if (!fs::exists(dir / "tone.m4a")) {
            make({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=24:duration=6", "-c:v", "libx264", "-preset",
                  "ultrafast", "-pix_fmt", "yuv420p", (dir / "a.mp4").string()});
            make({"-f", "lavfi", "-i", "smptehdbars=size=320x180:rate=24:duration=6", "-c:v", "libx264", "-preset",
                  "ultrafast", "-pix_fmt", "yuv420p", (dir / "b.mp4").string()});
            make({"-f", "lavfi", "-i", "sine=frequency=440:duration=10", (dir / "tone.m4a").string()});
        }
        TimelineState s;
        s.mainClips = {clip("a.mp4", 0, 6), clip("b.mp4", 6, 4)};
        EditLane upper, lower, sound;
        upper.clips = {clip("b.mp4", 2, 4)};
        lower.clips = {clip("a.mp4", 10, 4)};
        sound.clips = {clip("tone.m4a", 0.5, 9, true)};
        s.overlayTracks = {upper, lower};
        s.audioTracks = {sound};
        project.setVideoEngineLocator([] { return std::nullopt; });
        project.setState(s);
        project.setPixelsPerSecond(kPps);
        window = std::make_unique<EditorWindow>(project);
        ASSERT_NE(window->timeline, nullptr);
        ASSERT_TRUE(window->exposed());
    }
    void TearDown() override { window.reset(); }

    // The media, made once per test program, in a folder removed when it ends.
    static fs::path folder() {
        static const tavlen::testing::TempFolder dir("orvik-e2e");
        return dir.path();
    }
    static void make(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(mediatest::runTool(argv).exitCode, 0) << args.back();
    }
    static EditClip clip(const char* name, double start, double length, bool audio = false) {
        EditClip c;
        c.sourceURL = "file://" + (folder() / name).string();
        c.sourceDuration = length;
        c.timelineStart = start;
        c.isAudioOnly = audio;
        return c;
    }

    const TimelineRowLayout& row(TrackSlot slot) {
        const TimelineRowLayout* r = window->row(slot);
        EXPECT_NE(r, nullptr);
        static TimelineRowLayout none;
        return r ? *r : none;
    }
    QWidget* viewport() { return window->viewport(); }
    // The overlay lane that holds the clip now.
    const EditLane* laneOf(const platform::Uuid& id) const {
        for (const EditLane& l : project.state().overlayTracks)
            for (const EditClip& e : l.clips)
                if (e.id == id) return &l;
        return nullptr;
    }
    // A point of the viewport at time `t` in the middle of `slot`'s row.
    QPoint at(double t, TrackSlot slot) {
        return window->inViewport(QPointF(t * project.pixelsPerSecond(), row(slot).midY));
    }

    VideoEditProject project;
    std::unique_ptr<EditorWindow> window;
};

// MARK: - What is drawn

TEST_F(TimelineEndToEnd, TheRowsHeaderColumnRulerAndPlayheadAreDrawn) {
    project.clock().seek(3.5);
    ASSERT_TRUE(waitFor([&] { return project.playheadTime() == 3.5; }));
    const QImage screen = window->shot(shotPath("01-editor.png"));
    ASSERT_FALSE(screen.isNull());

    // Header column: one header per lane beside the rows, as tall as the rows.
    TimelineHeaderColumn* header = window->timeline->headerColumn();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->isVisible());
    EXPECT_GT(header->width(), 60);
    int tracks = 0;
    for (const TimelineRowLayout& l : window->timeline->layout().layouts) tracks += l.spec.slot ? 1 : 0;
    EXPECT_EQ(tracks, 4);

    const QImage view = viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double dpr = view.devicePixelRatio();
    auto pixel = [&](QPoint p) { return QColor(view.pixel(int(p.x() * dpr), int(p.y() * dpr))); };
    auto differsFromBackground = [&](QPoint p) {
        const QColor background = pixel(window->inViewport(QPointF(window->timeline->contentWidth() - 4, row(TrackSlot::main()).midY)));
        const QColor c = pixel(p);
        return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                   std::abs(c.blue() - background.blue()) > 30;
    };
    // Every lane's clip is painted in its row.
    EXPECT_TRUE(differsFromBackground(at(1, TrackSlot::main())));
    EXPECT_TRUE(differsFromBackground(at(3, TrackSlot::overlay(0))));
    EXPECT_TRUE(differsFromBackground(at(12, TrackSlot::overlay(1))));
    EXPECT_TRUE(differsFromBackground(at(5, TrackSlot::audio(0))));
    // Empty space of a lane is not.
    EXPECT_FALSE(differsFromBackground(at(8, TrackSlot::overlay(0))));

    // The playhead: a line at 3.5 s down through the rows, in the theme's playhead colour
    // (it differs from the rows a few points beside it).
    const int px = window->inViewport(QPointF(3.5 * kPps, 0)).x();
    auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    int line = 0;
    for (int y = 0; y < viewport()->height(); ++y) line += distance(pixel({px, y}), pixel({px + 12, y})) > 60 ? 1 : 0;
    EXPECT_GT(line, viewport()->height() * 3 / 4) << "the playhead line is missing";
    // The ruler sits above the first lane and carries tick marks: its band is not uniform.
    const TimelineRowLayout& first = window->timeline->layout().layouts.front();
    EXPECT_FALSE(first.spec.slot.has_value()) << "the ruler is the top row";
    QSet<QRgb> rulerColours;
    for (int x = 0; x < 400; ++x) rulerColours.insert(view.pixel(int(x * dpr), int((first.midY - window->offset().y()) * dpr)));
    EXPECT_GT(rulerColours.size(), 2);
}

// MARK: - Keys, wheel, slider, pinch

TEST_F(TimelineEndToEnd, CtrlBSplitsTheMainClipAtThePlayhead) {
    project.clock().seek(2.5);
    ASSERT_TRUE(waitFor([&] { return project.playheadTime() == 2.5; }));
    // A click on empty space of the rows gives the timeline the keyboard, as a person would.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(8, TrackSlot::overlay(0)));
    project.clock().seek(2.5);
    ASSERT_TRUE(waitFor([&] { return project.playheadTime() == 2.5; }));
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : viewport();
    QTest::keyClick(focus, Qt::Key_B, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return project.state().mainClips.size() == 3; }))
        << "Ctrl+B did not split; focus on " << (focus ? focus->metaObject()->className() : "nothing");
    EXPECT_NEAR(project.state().mainClips[0].timelineEnd(), 2.5, 1e-6);
    EXPECT_NEAR(project.state().mainClips[1].timelineStart, 2.5, 1e-6);
    window->shot(shotPath("02-split.png"));
    project.undo();
    EXPECT_EQ(project.state().mainClips.size(), 2u);
}

TEST_F(TimelineEndToEnd, CtrlWheelZoomsAboutThePointerAndTheSliderAboutThePlayhead) {
    const QPoint pointer = at(7, TrackSlot::overlay(1));
    auto timeUnder = [&](QPoint p) { return (p.x() + window->offset().x()) / project.pixelsPerSecond(); };
    const double before = timeUnder(pointer);
    for (int notch = 0; notch < 3; ++notch) {
        QWheelEvent e(pointer, viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport(), &e);
    }
    ASSERT_TRUE(waitFor([&] { return project.pixelsPerSecond() > kPps * 1.2; }));
    QCoreApplication::processEvents();
    EXPECT_GT(window->offset().x(), 0) << "zooming in about 7 s scrolls";
    EXPECT_NEAR(timeUnder(pointer), before, 1.5 / project.pixelsPerSecond());
    window->shot(shotPath("03-ctrl-wheel.png"));

    // The slider (stepped from the keyboard, as a person may) keeps the visible playhead still.
    project.clock().seek(timeUnder(QPoint(300, 0)));
    ASSERT_TRUE(waitFor([&] { return project.playheadTime() > 0; }));
    auto* slider = window->editor->findChild<QSlider*>("zoomSlider");
    ASSERT_NE(slider, nullptr);
    const double pps = project.pixelsPerSecond();
    const double playheadX = project.playheadTime() * pps - window->offset().x();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_PageUp);
    ASSERT_TRUE(waitFor([&] { return project.pixelsPerSecond() > pps * 1.05; }));
    QCoreApplication::processEvents();
    EXPECT_NEAR(project.playheadTime() * project.pixelsPerSecond() - window->offset().x(), playheadX, 1.5);

    // A pinch where the session delivers one keeps the time under where it began.
    const QPoint start = at(4, TrackSlot::main());
    const double pinned = timeUnder(start);
    auto gesture = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, start, start,
                              viewport()->mapToGlobal(start), value, QPointF(), 7);
        QApplication::sendEvent(viewport(), &e);
        return e.isAccepted();
    };
    const double beforePinch = project.pixelsPerSecond();
    EXPECT_TRUE(gesture(Qt::BeginNativeGesture, 0));
    EXPECT_TRUE(gesture(Qt::ZoomNativeGesture, 0.3));
    EXPECT_TRUE(gesture(Qt::EndNativeGesture, 0));
    QCoreApplication::processEvents();
    EXPECT_NEAR(project.pixelsPerSecond(), beforePinch * 1.3, 1e-6);
    EXPECT_NEAR(timeUnder(start), pinned, 1.5 / project.pixelsPerSecond());
}

// Zooming out at the start of the timeline cannot keep the time under a still pointer (the
// scroll stops at 0): the hover line and the peek follow the time now under it, at once.
TEST_F(TimelineEndToEnd, CtrlWheelDownAtTheStartMovesTheHoverPeekToTheTimeUnderThePointer) {
    const QPoint pointer = at(7, TrackSlot::overlay(1));
    auto timeUnder = [&](QPoint p) { return (p.x() + window->offset().x()) / project.pixelsPerSecond(); };
    ASSERT_EQ(window->offset().x(), 0);
    QTest::mouseMove(viewport(), pointer);
    ASSERT_TRUE(waitFor([&] { return project.clock().peekTime().has_value(); }));
    EXPECT_NEAR(*project.clock().peekTime(), 7, 1.0 / kPps);
    // One notch: the time under the pointer (about 9 s) stays inside the 14 s timeline.
    QWheelEvent e(pointer, viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, -120), Qt::NoButton,
                  Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport(), &e);
    ASSERT_TRUE(waitFor([&] { return project.pixelsPerSecond() < kPps * 0.9; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->offset().x(), 0);
    ASSERT_TRUE(project.clock().peekTime());
    EXPECT_GT(timeUnder(pointer), 8.5) << "the zoom out moved later times under the pointer";
    EXPECT_NEAR(*project.clock().peekTime(), timeUnder(pointer), 0.5 / project.pixelsPerSecond());
    window->shot(shotPath("03b-ctrl-wheel-down-hover.png"));
}

// MARK: - Block drags

struct LaneDragCase {
    double wanted;  // where the dragged 4 s clip's start is let go on the lane with [10, 14)
    double lands;
};

TEST_F(TimelineEndToEnd, AClipDraggedToAnotherLaneLandsByTheCollisionRuleAsOneUndoStep) {
    const TimelineState original = project.state();
    const platform::Uuid moved = original.overlayTracks[0].clips[0].id;
    for (const LaneDragCase& c : {LaneDragCase{9, 6}, LaneDragCase{11, 14}}) {
        SCOPED_TRACE(c.wanted);
        // Grab the clip 1 s into it and let go on the other lane, `wanted - 2` s to the right.
        const QPoint from = at(3, TrackSlot::overlay(0));
        const QPoint to = at(c.wanted + 1, TrackSlot::overlay(1));
        QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 12; ++i) QTest::mouseMove(viewport(), from + (to - from) * i / 12);
        ASSERT_TRUE(waitFor([&] { return window->timeline->dragBox().clipDrag().has_value(); }));
        window->shot(shotPath(c.wanted < 10 ? "04-lane-drag-9.png" : "04-lane-drag-11.png"));
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
        // Where the clip is now: the lane that held [10, 14), found by that clip.
        const platform::Uuid resident = original.overlayTracks[1].clips[0].id;
        ASSERT_TRUE(waitFor([&] { return laneOf(moved) && laneOf(moved) == laneOf(resident); }))
            << "lanes: " << project.state().overlayTracks.size();
        const EditLane& lane = *laneOf(moved);
        const auto landed = std::find_if(lane.clips.begin(), lane.clips.end(), [&](const EditClip& e) { return e.id == moved; });
        EXPECT_NEAR(landed->timelineStart, c.lands, 1e-6);
        // One undo step brings the whole drag back.
        EXPECT_EQ(project.undoActionName(), "Edit Timeline");
        project.undo();
        EXPECT_EQ(project.state().overlayTracks, original.overlayTracks);
    }
}

// The drag that once stacked two clips, made with the server's own pointer: a 4 s clip let go
// with its start at 9 s on a lane holding [5, 8) and [10, 14) lands after both, where its
// placeholder showed it, and the saved file (read by jq) holds no two clips of a lane that
// overlap.
TEST_F(TimelineEndToEnd, ARealPointerDropBetweenTwoClipsLandsOnNeitherInTheSavedFile) {
    ORVIK_REQUIRE_TOOL("jq");
    TimelineState s = project.state();
    s.overlayTracks.edit(1).clips = std::vector<EditClip>{clip("a.mp4", 5, 3), clip("a.mp4", 10, 4)};
    project.setState(s);
    const platform::Uuid moved = s.overlayTracks[0].clips[0].id;
    ASSERT_TRUE(waitFor([&] { return window->row(TrackSlot::overlay(1)) != nullptr; }));

    // Grabbed 1 s into the clip at [2, 6), let go at 10 s on the other lane: its start at 9.
    const QPoint from = at(3, TrackSlot::overlay(0));
    const QPoint to = at(10, TrackSlot::overlay(1));
    const TimelineDragBox& box = window->timeline->dragBox();
    std::optional<TimelineSpan> placeholder;
    RealPointerDrag drag(
        viewport()->mapToGlobal(from), viewport()->mapToGlobal(to), [&] { return box.clipDrag().has_value(); },
        [&] {
            const auto& session = box.clipDrag();
            const auto& aimed = box.dragTargetRow();
            if (!session || !aimed || aimed->target != TrackDropTarget::overlay(1)) return false;
            if (std::abs(session->pointerViewport.x() - to.x()) > 2) return false;
            placeholder = ClipDragLanding::targetSpan(project.state(), session->plan, aimed->target,
                                                      project.magnetEnabled(), session->resolution.delta);
            window->shot(shotPath("04-real-drop-before.png"));
            return true;
        });
    drag.run();
    const platform::Uuid resident = s.overlayTracks[1].clips[1].id;
    ASSERT_TRUE(waitFor([&] { return drag.done() && laneOf(moved) && laneOf(moved) == laneOf(resident); }, 60000))
        << "started " << drag.sawStart() << ", over the lane " << drag.sawOver();
    window->shot(shotPath("04-real-drop-after.png"));
    ASSERT_TRUE(placeholder);
    const EditClip* landed = project.state().clip(moved);
    ASSERT_NE(landed, nullptr);
    EXPECT_NEAR(landed->timelineStart, 14, 1e-6) << "after both clips, not back onto [5, 8)";
    EXPECT_NEAR(placeholder->start, landed->timelineStart, 1e-9) << "the placeholder showed the drop";

    const fs::path file = folder() / "real-drop.orvik";
    ASSERT_TRUE(project.saveAs(file));
    // Each lane's clips by start; any overlap shows as a clip starting before the previous ends.
    const mediatest::ToolResult overlaps = mediatest::runTool(
        {"jq", "-r",
         "[(.timeline.overlayTracks // [])[], (.timeline.audioTracks // [])[]]"
         " | map([.clips[] | {s: .timelineStart, e: (.timelineStart + .sourceDuration / ([(.speed // 1), 0.05] | max))}]"
         " | sort_by(.s) | . as $c | [range(1; length) | select($c[.].s < $c[. - 1].e - 0.000001)] | length)"
         " | add // 0",
         file.string()});
    ASSERT_EQ(overlaps.exitCode, 0);
    EXPECT_EQ(overlaps.out, "0\n") << "overlapping pairs in the saved lanes";
    const mediatest::ToolResult starts = mediatest::runTool(
        {"jq", "-c", "[.timeline.overlayTracks[] | [.clips[].timelineStart]]", file.string()});
    EXPECT_EQ(starts.out, "[[5,10,14]]\n") << "one lane left, in time order";
}

// The timeline going away in the middle of a clip drag or a marquee (the editor hidden while
// the button is still down) abandons the gesture: nothing lands, the band selects nothing, the
// drag state is cleared and an inline cue edit stays recorded.
TEST_F(TimelineEndToEnd, AGestureAbandonedByTheTimelineGoingAwayChangesNothing) {
    struct Case {
        const char* name;
        std::optional<TrackSlot> slot;  // none: a band from the empty space below the rows
        double grab;
        TrackSlot over;
        double to;
    };
    for (const Case& c : {Case{"a clip to another lane", TrackSlot::overlay(0), 3, TrackSlot::overlay(1), 9},
                          Case{"a clip along its own track", TrackSlot::main(), 2, TrackSlot::main(), 5},
                          Case{"a marquee over three rows", std::nullopt, 0.5, TrackSlot::overlay(0), 8}}) {
        SCOPED_TRACE(c.name);
        const TimelineState before = project.state();
        const EditSelection selected = project.selection();
        const bool couldUndo = project.canUndo();
        VideoEditTimelineView& timeline = *window->timeline;
        const TimelineEditingCue cue{platform::Uuid::random(), SubtitleTrack::original};
        timeline.setEditingCue(cue);
        const QPoint from = c.slot ? at(c.grab, *c.slot)
                                   : window->inViewport(QPointF(c.grab * kPps, timeline.layout().layouts.back().maxY + 12));
        const QPoint to = at(c.to, c.over);
        QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 12; ++i) QTest::mouseMove(viewport(), from + (to - from) * i / 12);
        ASSERT_TRUE(waitFor([&] {
            return c.slot ? timeline.dragBox().clipDrag().has_value() : timeline.dragBox().marqueeHit().has_value();
        }));

        window->editor->hide();
        ASSERT_TRUE(waitFor([&] { return !timeline.dragBox().clipDrag() && !timeline.dragBox().marquee(); }));
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
        turnEvents(50);
        EXPECT_EQ(project.state(), before) << "the abandoned drag landed";
        EXPECT_EQ(project.canUndo(), couldUndo);
        if (!c.slot) {
            EXPECT_EQ(project.selection(), selected) << "the abandoned band selected";
        }
        EXPECT_FALSE(timeline.dragBox().offsets().isActive);
        EXPECT_FALSE(timeline.dragBox().marqueeHit().has_value());
        EXPECT_FALSE(timeline.dragBox().dragTargetRow().has_value());
        EXPECT_EQ(timeline.interaction().dragTailWidth, 0);
        EXPECT_TRUE(timeline.interaction().dragMembers.empty());
        EXPECT_FALSE(timeline.interaction().openSeam.has_value());
        EXPECT_EQ(timeline.editingCue(), cue);

        window->editor->show();
        ASSERT_TRUE(window->exposed());
        timeline.setEditingCue(std::nullopt);
    }
}

TEST_F(TimelineEndToEnd, ADragPastTheRightEdgeAutoscrolls) {
    project.setPixelsPerSecond(120);
    ASSERT_TRUE(waitFor([&] { return window->timeline->contentWidth() > viewport()->width() + 200; }));
    const QPoint from = at(1, TrackSlot::main());
    const QPoint edge(viewport()->width() - 4, from.y());
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(viewport(), from + (edge - from) * i / 10);
    // The pointer rests in the edge zone; the view keeps scrolling on its own.
    EXPECT_TRUE(waitFor([&] { return window->offset().x() > 150; }))
        << "no autoscroll; offset " << window->offset().x();
    window->shot(shotPath("05-autoscroll.png"));
    QTest::keyClick(viewport(), Qt::Key_Escape);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, edge);
}

// A secondary click with the real pointer on the volume line laid over a clip's waveform opens
// that clip's menu, as anywhere else on the block: the line has no menu of its own.
TEST_F(TimelineEndToEnd, ASecondaryClickOnAClipsVolumeLineOpensTheClipsMenu) {
    const QPoint onLine = at(3, TrackSlot::audio(0));
    ASSERT_NE(dynamic_cast<VolumeCurveOverlay*>(window->timeline->scrollArea()->itemAt(onLine).get()), nullptr)
        << "the point is not on the tone's volume line";
    QStringList entries;
    QTimer probe;
    probe.setInterval(100);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible() && entries.isEmpty()) {
                for (QAction* a : menu->actions())
                    if (!a->isSeparator()) entries << a->text();
                window->shot(shotPath("05b-volume-line-menu.png"));
                menu->close();
            }
    });
    probe.start();
    pointerTo(viewport()->mapToGlobal(onLine));
    xdotool({"click", "3"});
    ASSERT_TRUE(waitFor([&] { return !entries.isEmpty(); })) << "no menu opened";
    probe.stop();
    EXPECT_EQ(entries, QStringList({"Cut", "Copy", "Paste", "Split at Playhead", "Hide Clip", "Add Marker at Playhead",
                                    "Show in Folder", "Delete"}));
}

// MARK: - The header column

TimelineHeaderRow* headerOf(TimelineHeaderColumn& column, TrackSlot slot) {
    for (TimelineHeaderRow* h : column.findChildren<TimelineHeaderRow*>())
        if (h->isVisible() && h->row().slot == slot) return h;
    return nullptr;
}

TEST_F(TimelineEndToEnd, ALaneIsReorderedByDraggingItsHeaderAsOneUndoStep) {
    TimelineHeaderColumn& column = *window->timeline->headerColumn();
    const platform::Uuid first = project.state().overlayTracks[0].clips[0].id;
    const platform::Uuid second = project.state().overlayTracks[1].clips[0].id;
    TimelineHeaderRow* dragged = headerOf(column, TrackSlot::overlay(0));
    TimelineHeaderRow* other = headerOf(column, TrackSlot::overlay(1));
    ASSERT_TRUE(dragged && other);
    // Past the middle of the other lane's header, on the header's empty left part.
    const QPoint from(6, dragged->height() / 2);
    const QPoint past = dragged->mapFromGlobal(other->mapToGlobal(QPoint(6, other->height() * 3 / 4)));
    QTest::mousePress(dragged, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(dragged, from + (past - from) * i / 10);
    ASSERT_TRUE(waitFor([&] { return column.reorderingRowID().has_value(); }));
    window->shot(shotPath("07-lane-reorder.png"));
    QTest::mouseRelease(dragged, Qt::LeftButton, {}, past);
    ASSERT_TRUE(waitFor([&] {
        const auto& lanes = project.state().overlayTracks;
        return lanes.size() == 2 && lanes[0].clips.size() == 1 && lanes[0].clips[0].id == second;
    })) << "the lanes kept their order";
    EXPECT_EQ(project.state().overlayTracks[1].clips[0].id, first);
    project.undo();
    EXPECT_EQ(project.state().overlayTracks[0].clips[0].id, first);
    EXPECT_FALSE(project.canUndo()) << "the reorder was one step";
}

TEST_F(TimelineEndToEnd, ARowIsResizedByDraggingTheHandleUnderItsHeader) {
    TimelineHeaderColumn& column = *window->timeline->headerColumn();
    TimelineHeaderRow* header = headerOf(column, TrackSlot::main());
    ASSERT_NE(header, nullptr);
    // The handle nearest the main header's lower edge.
    const int bottom = header->mapToGlobal(QPoint(0, header->height())).y();
    TimelineRowHeightHandle* handle = nullptr;
    for (TimelineRowHeightHandle* h : column.findChildren<TimelineRowHeightHandle*>()) {
        if (!h->isVisible()) continue;
        const int y = h->mapToGlobal(h->rect().center()).y();
        if (!handle || std::abs(y - bottom) < std::abs(handle->mapToGlobal(handle->rect().center()).y() - bottom))
            handle = h;
    }
    ASSERT_NE(handle, nullptr);
    const double before = row(TrackSlot::main()).maxY - row(TrackSlot::main()).minY;
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 6; ++i) QTest::mouseMove(handle, from + QPoint(0, 5 * i));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, 30));
    ASSERT_TRUE(waitFor([&] { return row(TrackSlot::main()).maxY - row(TrackSlot::main()).minY > before + 20; }))
        << "the main row stayed " << before << " high";
    QCoreApplication::processEvents();
    // The header follows its row.
    EXPECT_NEAR(headerOf(column, TrackSlot::main())->height(), row(TrackSlot::main()).maxY - row(TrackSlot::main()).minY, 2);
    window->shot(shotPath("08-row-resized.png"));
}

// MARK: - Transition drags without a transition

TEST_F(TimelineEndToEnd, ATransitionTypedDropWithoutADraggedTransitionDoesNothing) {
    TransitionDragPayload::current.reset();
    const TimelineState before = project.state();
    // It carries a movie's URL too: a transition drag all the same, so the movie is not imported.
    std::unique_ptr<QMimeData> data(TransitionDragPayload::mimeData(ClipTransition::crossFade));
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(mediatest::fixtures().h264Audio.string()))});
    const QPoint seam = at(6, TrackSlot::main());
    QDragEnterEvent enter(seam, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted()) << "the timeline keeps the drag, so nothing behind it takes the URLs";
    QDragMoveEvent move(seam, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport(), &move);
    EXPECT_FALSE(move.isAccepted()) << "nothing to land";
    EXPECT_FALSE(window->timeline->interaction().transitionDrop.has_value());
    QDropEvent drop(seam, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport(), &drop);
    QCoreApplication::processEvents();
    EXPECT_EQ(project.importingCount(), 0);
    EXPECT_EQ(project.state(), before);
    EXPECT_FALSE(project.canUndo());
}

}  // namespace

// A real card drag from the transition panel, cancelled with Escape over the seam: nothing
// changes and the seam outline goes; the dragged kind stays recorded until the next drag or drop.
TEST_F(TimelineEndToEnd, ACardDragCancelledOverTheSeamLeavesNoKindAndNoOutline) {
    TransitionCard* card = nullptr;
    for (TransitionCard* each : window->editor->findChildren<TransitionCard*>())
        if (each->kind() == ClipTransition::blackFade && each->isVisible()) card = each;
    ASSERT_NE(card, nullptr);
    const TimelineState before = project.state();
    const QPoint from = card->mapToGlobal(card->rect().center());
    const QPoint seam = viewport()->mapToGlobal(at(6.05, TrackSlot::main()));
    bool outlined = false;
    RealPointerDrag drag(
        from, seam, [] { return TransitionDragPayload::current.has_value(); },
        [&] {
            outlined = window->timeline->interaction().transitionDrop.has_value();
            if (outlined) window->shot(shotPath("09-card-over-seam.png"));
            return outlined;
        });
    drag.cancelWithEscape();
    drag.run();
    ASSERT_TRUE(waitFor([&] { return drag.done(); }, 90000)) << "drag began: " << drag.sawStart();
    EXPECT_EQ(TransitionDragPayload::current, ClipTransition::blackFade);
    TransitionDragPayload::current.reset();
    EXPECT_TRUE(outlined) << "the seam was never outlined under the card";
    ASSERT_TRUE(waitFor([&] { return !window->timeline->interaction().transitionDrop.has_value(); }))
        << "the seam outline outlived the drag";
    EXPECT_EQ(project.state(), before);
}

// With both clips selected the transition panel names no seam and dims every card, yet a dimmed
// card still follows the real pointer (its picture plays) and can still be dragged onto the cut,
// where the drop lands it; only its click does nothing.
TEST_F(TimelineEndToEnd, ADimmedCardStillPlaysUnderThePointerAndDropsOnTheSeam) {
    project.selectClips({project.state().mainClips[0].id, project.state().mainClips[1].id});
    QCoreApplication::processEvents();
    TransitionCard* card = nullptr;
    for (TransitionCard* each : window->editor->findChildren<TransitionCard*>())
        if (each->kind() == ClipTransition::wipeUp && each->isVisible()) card = each;
    ASSERT_NE(card, nullptr);
    for (QWidget* w = card->parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(card);
    QCoreApplication::processEvents();
    ASSERT_FALSE(card->isPickable()) << "two selected clips leave the card nothing to land on";
    const QPoint from = card->mapToGlobal(card->rect().center());
    pointerTo(from);
    ASSERT_TRUE(waitFor([&] { return card->isHovering(); })) << "the dimmed card did not follow the pointer";
    std::set<double> shown;
    ASSERT_TRUE(waitFor([&] {
        shown.insert(card->progress());
        return shown.size() > 3;
    })) << "the hovered picture stood still";
    window->shot(shotPath("10-dimmed-card-hovered.png"));
    // A click picks nothing.
    const TimelineState before = project.state();
    xdotool({"click", "1"});
    waitFor([] { return false; }, 300);
    EXPECT_EQ(project.state(), before) << "a click on a dimmed card picked its kind";
    // A drag lands.
    const QPoint seam = viewport()->mapToGlobal(at(6.05, TrackSlot::main()));
    RealPointerDrag drag(
        from, seam, [] { return TransitionDragPayload::current.has_value(); },
        [&] { return window->timeline->interaction().transitionDrop.has_value(); });
    drag.run();
    ASSERT_TRUE(waitFor([&] { return drag.done() && !TransitionDragPayload::current; }, 90000))
        << "drag began: " << drag.sawStart() << ", over the seam: " << drag.sawOver();
    ASSERT_TRUE(waitFor([&] { return project.state().mainClips[0].transitionAfter == ClipTransition::wipeUp; }))
        << "the dimmed card's drag did not land on the seam";
    EXPECT_DOUBLE_EQ(project.state().mainClips[0].transitionDuration, 0.5);
    window->shot(shotPath("11-dimmed-card-dropped.png"));
}

// MARK: - A file dragged in from another program

namespace {

// The other program: a small window whose only widget drags the file named by
// ORVIK_URI_SOURCE as text/uri-list when pressed and moved. It says where it is on stdout.
class UriSource : public QWidget {
public:
    explicit UriSource(QList<QUrl> urls) : urls_(std::move(urls)) {
        setFixedSize(160, 120);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(230, 120, 40));
        setPalette(p);
    }
    Qt::DropAction result = Qt::IgnoreAction;
    bool finished = false;

protected:
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton) || finished) return;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(urls_);
        drag->setMimeData(data);
        result = drag->exec(Qt::CopyAction);
        finished = true;
    }

private:
    QList<QUrl> urls_;
};

}  // namespace

TEST(TimelineEndToEndHelper, UriSource) {
    const QByteArray file = qgetenv("ORVIK_URI_SOURCE");
    if (file.isEmpty()) GTEST_SKIP() << "the drag source of TimelineEndToEnd's file drop";
    static int argc = 1;
    static char name[] = "uri_source";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // One file, or several on lines of their own.
    QList<QUrl> urls;
    for (const QByteArray& line : file.split('\n'))
        if (!line.isEmpty()) urls.push_back(QUrl::fromLocalFile(QString::fromUtf8(line)));
    UriSource source(urls);
    source.setWindowTitle("uri source");
    source.move(1200, 700);
    source.show();
    ASSERT_TRUE(waitFor([&] { return source.windowHandle() && source.windowHandle()->isExposed(); }));
    // Where the window manager put it, once it has.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) tavlen::testing::turnEvents(10);
    const QPoint centre = source.mapToGlobal(source.rect().center());
    std::printf("ORVIK_SOURCE_AT %d %d\n", centre.x(), centre.y());
    std::fflush(stdout);
    ASSERT_TRUE(waitFor([&] { return source.finished; }, 120000));
    EXPECT_EQ(source.result, Qt::CopyAction);
    // A program that stays after its drag (a file manager) still answers for its files.
    const int linger = qEnvironmentVariableIntValue("ORVIK_URI_SOURCE_LINGER_MS");
    QElapsedTimer stay;
    stay.start();
    while (stay.elapsed() < linger) tavlen::testing::turnEvents(10);
}

// The other program quits as soon as its drag has ended, as a small drag tool may: on X11 that
// is right after it has sent the drop, before the timeline could ask it for the files.
TEST_F(TimelineEndToEnd, AFileDraggedFromAnotherProgramLandsAtThePointer) {
    make({"-f", "lavfi", "-i", "mandelbrot=size=320x180:rate=24", "-t", "2", "-c:v", "libx264", "-preset",
          "ultrafast", "-pix_fmt", "yuv420p", (folder() / "dropped.mp4").string()});
    QProcess source;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVIK_URI_SOURCE", QString::fromStdString((folder() / "dropped.mp4").string()));
    env.remove(kXSessionChild);
    source.setProcessEnvironment(env);
    source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    source.start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
                 {"--gtest_filter=TimelineEndToEndHelper.UriSource"});
    QByteArray said;
    QPoint from;
    ASSERT_TRUE(waitFor([&] {
        said += source.readAllStandardOutput();
        const int i = said.indexOf("ORVIK_SOURCE_AT ");
        const int end = i < 0 ? -1 : said.indexOf('\n', i);
        if (end < 0) return false;
        const QList<QByteArray> xy = said.mid(i + 16, end - i - 16).split(' ');
        from = QPoint(xy.value(0).toInt(), xy.value(1).toInt());
        return true;
    }, 60000)) << said.toStdString();

    // Let go over the upper overlay lane at 8 s, where it is empty.
    const QPoint target = viewport()->mapToGlobal(at(8, TrackSlot::overlay(0)));
    TimelineDragController& drags = window->timeline->dragController();
    RealPointerDrag drag(
        from, target, [n = 0]() mutable { return ++n > 10; },
        // The other program sends its positions late on a busy machine: it is over when the
        // timeline has heard of the pointer at the target, not of one on the way there.
        [&] { return drags.mediaFileDrop() && std::abs(drags.mediaFileDrop()->pointerTime - 8) < 2.0 / kPps; });
    drag.run();
    const auto landed = [&]() -> const EditClip* {
        for (const EditClip& c : project.state().overlayTracks[0].clips)
            if (c.sourceURL.find("dropped.mp4") != std::string::npos) return &c;
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return drag.done() && landed(); }, 90000))
        << "over the timeline: " << drag.sawOver() << "; clips: " << [&] {
               std::string all;
               std::vector<TrackSlot> every{TrackSlot::main()};
               for (int i = 0; i < static_cast<int>(project.state().overlayTracks.size()); ++i) every.push_back(TrackSlot::overlay(i));
               for (int i = 0; i < static_cast<int>(project.state().audioTracks.size()); ++i) every.push_back(TrackSlot::audio(i));
               for (TrackSlot slot : every)
                   for (const EditClip& e : project.state().clips(slot))
                       all += e.sourceURL + "@" + std::to_string(e.timelineStart) + " ";
               return all;
           }() << " importing " << project.importingCount();
    EXPECT_NEAR(landed()->timelineStart, 8, 2.0 / kPps);
    window->shot(shotPath("06-file-drop.png"));
    // It has quit already, most likely: then there is nothing to wait for.
    EXPECT_TRUE(source.state() == QProcess::NotRunning || source.waitForFinished(60000));
    EXPECT_EQ(source.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(source.exitCode(), 0) << (said + source.readAllStandardOutput()).toStdString();
}
