// Block drags and drops through the timeline's drag controller with a real project: where a
// dragged clip lands and how many undo steps that takes, the edge autoscroll during a drag,
// the seam that opens after a rest, and files, looks and other items dropped from outside.
#include "Tavlen/tests/editor/timelineview/DragTestHost.h"

#include "Tavlen/editor/controller/ProjectServices.h"
#include "Tavlen/editor/import/MediaDropSession.h"
#include "Tavlen/editor/import/MediaFileDropPlan.h"
#include "Tavlen/editor/timelineview/FilterDropDelegate.h"
#include "Tavlen/editor/timelineview/TimelineDropPlaceholder.h"
#include "Tavlen/editor/timelineview/TimelineDropRouter.h"
#include "Tavlen/editor/timelineview/TimelineLibraryDrop.h"
#include "Tavlen/editor/timelineview/TransitionDropDelegate.h"
#include "Tavlen/editor/timelineview/TransitionDragPayload.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/media/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

using namespace tavlen;
using namespace tavlen::testing;
namespace fs = std::filesystem;

namespace {

// Times are in seconds. Nothing is trimmed, so the clip fills its whole source length on the
// timeline: a start of 10 and a length of 4 hold [10, 14).
EditClip clipOf(double start, double length) {
    EditClip c;
    c.sourceURL = "file:///media/clip.mov";
    c.timelineStart = start;
    c.sourceDuration = length;
    return c;
}

EditLane laneOf(std::vector<EditClip> clips) {
    EditLane l;
    l.clips = std::move(clips);
    return l;
}

// Snapping and the magnet are off so that a clip's start follows from the pointer and the
// collision rule alone. The application has to exist before the project, which works with Qt
// objects.
std::unique_ptr<VideoEditProject> makeProject(TimelineState state) {
    ensureApplication();
    ProjectServices services;
    services.videoEngine = [] { return std::optional<fs::path>(); };
    auto project = std::make_unique<VideoEditProject>(std::move(services));
    project->setVisible(false);
    project->setSnappingEnabled(false);
    project->setMagnetEnabled(false);
    // At 20 points per second, 40 points of pointer travel are 2 seconds. The distances in the
    // drag tests rest on this scale.
    project->setPixelsPerSecond(20);
    project->setState(std::move(state));
    // Comes last so that the setup leaves nothing to undo; from here on canUndo speaks for the
    // drag alone.
    project->removeAllUndoActions();
    return project;
}

// A main-track clip, overlay lane 0 with the dragged 4 s clip at 20 s beside a partner, lane 1
// with a clip holding [10, 14), and an audio lane; 20 points per second.
struct Lanes {
    // The clips are made once and copied into each state with their ids, so a test can find
    // lanes.dragged in the project after it has moved to another track.
    EditClip dragged = clipOf(20, 4), partner = clipOf(0, 2), blocker = clipOf(10, 4), onMain = clipOf(0, 30);
    TimelineState state() const {
        TimelineState s;
        s.mainClips = {onMain};
        s.overlayTracks = {laneOf({partner, dragged}), laneOf({blocker})};
        EditClip sound = clipOf(0, 3);
        sound.isAudioOnly = true;
        s.audioTracks = {laneOf({sound})};
        return s;
    }
};

// The reference lasts as long as the vector passed in. Callers that pass rowLayouts() directly
// copy the row or read a value from it in the same expression.
const TimelineRowLayout& rowOf(const std::vector<TimelineRowLayout>& layouts, TrackSlot slot) {
    for (const TimelineRowLayout& l : layouts)
        if (l.spec.slot == slot) return l;
    // Throws instead of returning an empty row, so that a missing track fails the test at once and
    // not through odd coordinates later.
    throw std::runtime_error("no such row");
}

// The picture is for looking at; whether it could be written has no effect on the test.
void writeShot(const QImage& image, const std::string& name) { image.save(QString::fromStdString("/tmp/drags-" + name)); }

// Builds a drag as a file manager delivers it, with local files as URLs.
std::unique_ptr<QMimeData> filesOf(const std::vector<fs::path>& files) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const fs::path& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f.string())));
    data->setUrls(urls);
    return data;
}

}  // namespace

// Lane 1 is taken over [10, 14) and the dragged clip is 4 s long, so it fits at 6 or at 14. Wanted
// at 9, it is 3 s from 6 and 5 s from 14 and lands at 6; wanted at 11, the distances swap and it
// lands at 14.
TEST(TimelineBlockDrag, ClipToAnotherLaneLandsByTheCollisionRuleInOneUndoStep) {
    for (auto [wanted, lands] : std::vector<std::pair<double, double>>{{9, 6}, {11, 14}}) {
        SCOPED_TRACE(::testing::Message() << "wanted at " << wanted);
        Lanes lanes;
        DragTestHost host(makeProject(lanes.state()));
        VideoEditProject& project = host.project();
        const TimelineState before = project.state();
        const auto layouts = host.controller.rowLayouts();
        const double from = rowOf(layouts, TrackSlot::overlay(0)).midY, to = rowOf(layouts, TrackSlot::overlay(1)).midY;
        const double pps = project.pixelsPerSecond();
        // The clip is held one second after its start, at 21 s or 420 points, as a real grab
        // seldom hits the edge.
        const QPointF grab(21 * pps, from);

        host.beginClipDrag(lanes.dragged.id, TrackSlot::overlay(0));
        ASSERT_TRUE(host.state.dragBox.clipDrag());
        EXPECT_EQ(project.selection().clipIDs, std::set<platform::Uuid>{lanes.dragged.id});
        // The translation is measured from the grab, not from the last move. For a wanted start of
        // 9 it is (9 - 20) * 20 = -220 points.
        const QSizeF moved((wanted - 20) * pps, to - from);
        host.itemDragChanged(moved, grab + QPointF(moved.width(), moved.height()));

        // While the pointer moves the project is untouched; the blocks are drawn shifted.
        EXPECT_EQ(project.state(), before);
        EXPECT_FALSE(project.canUndo());
        // The blocks follow the pointer by the plain shift, -11 s for a wanted start of 9. The
        // landing place of 6 s shows up in the clip's start once the drag has ended.
        EXPECT_DOUBLE_EQ(host.state.dragBox.offsets().offset, wanted - 20);
        EXPECT_TRUE(host.isDragMember(lanes.dragged.id));
        ASSERT_TRUE(host.state.dragBox.dragTargetRow());
        EXPECT_EQ(host.state.dragBox.dragTargetRow()->target, TrackDropTarget::overlay(1));
        if (wanted == 9) writeShot(host.paint(QRectF(0, 0, 800, 300)), "target-row.png");

        host.itemDragEnded();
        // Checked before use, since a clip lost in the move has no location to read.
        const std::optional<ClipLocation> at = project.state().location(lanes.dragged.id);
        ASSERT_TRUE(at);
        EXPECT_EQ(at->track, TrackSlot::overlay(1));
        EXPECT_DOUBLE_EQ(project.state().clip(lanes.dragged.id)->timelineStart, lands);
        EXPECT_EQ(project.selection().clipIDs, std::set<platform::Uuid>{lanes.dragged.id});
        EXPECT_FALSE(host.state.dragBox.clipDrag());
        EXPECT_TRUE(host.state.dragMembers.empty());

        ASSERT_TRUE(project.canUndo());
        EXPECT_EQ(project.undoActionName(), "Edit Timeline");
        // A single undo must bring back the whole earlier state and leave the undo list empty; a
        // move recorded as a removal and an insertion would need two.
        project.undo();
        EXPECT_EQ(project.state(), before);
        EXPECT_FALSE(project.canUndo());
    }
}

// A drag that is meant to go sideways wanders a little up or down. 18 points of that must not
// change the track, while the -40 points sideways count in full: 20 s - 2 s = 18 s.
TEST(TimelineBlockDrag, SmallVerticalMovesStayOnTheRowAndAGoneItemDragsNothing) {
    Lanes lanes;
    DragTestHost host(makeProject(lanes.state()));
    VideoEditProject& project = host.project();
    const double y = rowOf(host.controller.rowLayouts(), TrackSlot::overlay(0)).midY;
    host.beginClipDrag(lanes.dragged.id, TrackSlot::overlay(0));
    host.itemDragChanged(QSizeF(-40, 18), QPointF(380, y + 18));
    EXPECT_FALSE(host.state.dragBox.dragTargetRow());
    host.itemDragEnded();
    EXPECT_DOUBLE_EQ(project.state().clip(lanes.dragged.id)->timelineStart, 18);
    EXPECT_EQ(project.state().location(lanes.dragged.id)->track, TrackSlot::overlay(0));

    // A drop at the starting place changes nothing and makes no undo step.
    project.removeAllUndoActions();
    // The four points of vertical travel make this a real move event, yet the clip's time and lane
    // come out the same, so there is nothing to record.
    host.beginClipDrag(lanes.dragged.id, TrackSlot::overlay(0));
    host.itemDragChanged(QSizeF(0, 4), QPointF(380, y + 4));
    host.itemDragEnded();
    EXPECT_FALSE(project.canUndo());

    const TimelineState before = project.state();
    // An id the project does not know starts no session. The calls that follow must find none and
    // do nothing, because the view still forwards the pointer until the button is released.
    host.beginClipDrag(platform::Uuid::random(), TrackSlot::overlay(0));
    EXPECT_FALSE(host.state.dragBox.clipDrag());
    host.itemDragChanged(QSizeF(100, 100), QPointF(500, 200));
    host.itemDragEnded();
    EXPECT_EQ(project.state(), before);
}

TEST(TimelineBlockDrag, PastTheRightEdgeAutoscrollsAndGrowsTheTail) {
    Lanes lanes;
    TimelineState s = lanes.state();
    s.mainClips = {clipOf(0, 10)};  // a short timeline: 200 + 320 points wide
    DragTestHost host(makeProject(s));
    VideoEditProject& project = host.project();
    const double y = rowOf(host.controller.rowLayouts(), TrackSlot::overlay(0)).midY;
    const double pps = project.pixelsPerSecond();
    const double base = host.controller.baseContentWidth();
    // The dragged clip of lane 0 ends at 24 s, so the base width is 24 * 20 + 320 = 800, just the
    // width of the viewport. There is nothing to scroll to until the tail makes the content wider.
    ASSERT_DOUBLE_EQ(base, 24 * pps + 320);

    host.beginClipDrag(lanes.partner.id, TrackSlot::overlay(0));
    // 22 points into the right edge zone: 225 points per second.
    const QPointF pointer(800 - 22, y);
    // The partner starts at 0 and is held 20 points in, so the pointer at 778 has travelled 758
    // points, or 37.9 s.
    const QSizeF translation(pointer.x() - 20, 0);
    host.itemDragChanged(translation, pointer);
    EXPECT_TRUE(host.state.autoScroller.isScrolling());
    EXPECT_DOUBLE_EQ(host.state.autoScroller.velocity().x(), 225);
    // The tail gives one step (max(400, 320)) of room beyond the dragged clip's end.
    const double step = 400;
    // The two-second clip now ends at (37.9 + 2) * 20 = 798 points. With a step of 400 the content
    // must reach at least 1198, which one step of tail over the base of 800 does.
    const double end = (translation.width() / pps + 2) * pps;
    EXPECT_GT(host.state.dragTailWidth, 0);
    // The tail grows in whole steps, so the content width does not change with each small move of
    // the pointer.
    EXPECT_EQ(std::fmod(host.state.dragTailWidth, step), 0);
    EXPECT_GE(base + host.state.dragTailWidth, end + step);

    // The scroller's steps move the items on although the pointer rests.
    double lastDelta = host.state.dragBox.offsets().offset;
    // The steps are driven by hand, which makes the distance independent of real time: half a
    // second at 225 points per second is about 112 points.
    for (int i = 0; i < 30; ++i) host.state.autoScroller.tick(1.0 / 60);
    EXPECT_GT(host.scrollX(), 100);
    // The items stay under the resting pointer, so the distance scrolled counts like distance
    // dragged.
    EXPECT_NEAR(host.state.dragBox.offsets().offset, (translation.width() + host.scrollX()) / pps, 1e-9);
    EXPECT_GT(host.state.dragBox.offsets().offset, lastDelta);
    EXPECT_GE(base + host.state.dragTailWidth, (host.state.dragBox.offsets().offset + 2) * pps + step);

    // Read before the drag ends, because ending it clears the offsets. The partner started at 0,
    // so its offset is also the start it lands on, well past the other clip of the lane.
    const double landing = host.state.dragBox.offsets().offset;
    host.itemDragEnded();
    EXPECT_FALSE(host.state.autoScroller.isScrolling());
    EXPECT_EQ(host.state.dragTailWidth, 0);
    EXPECT_DOUBLE_EQ(project.state().clip(lanes.partner.id)->timelineStart, landing);
}

TEST(TimelineEdgeAutoScroll, StopsAtTheEndOfTheDocumentAndStartsAgain) {
    ensureApplication();
    QAbstractScrollArea area;
    area.resize(800, 300);
    area.horizontalScrollBar()->setRange(0, 50);
    TimelineScrollGeometry geometry;
    QObject owner;
    geometry.attach(&area, &owner);
    TimelineEdgeAutoScroller scroller;
    scroller.setGeometry(&geometry);
    int steps = 0;
    // Twenty points beyond the edge is deeper than the zone, and the speed stays at its highest,
    // 900 points per second.
    scroller.update(QPointF(820, 150), QSizeF(800, 300), [&] { ++steps; });
    EXPECT_DOUBLE_EQ(scroller.velocity().x(), 900);
    // The bound of 10 ends the loop even if the scroller failed to notice the end of the range.
    for (int i = 0; i < 10 && scroller.isScrolling(); ++i) scroller.tick(1.0 / 60);
    EXPECT_EQ(area.horizontalScrollBar()->value(), 50);
    EXPECT_EQ(steps, 4);  // 15 points a step: 15, 30, 45, 50, then the end
    EXPECT_FALSE(scroller.isScrolling());
    scroller.tick(1.0 / 60);
    EXPECT_EQ(steps, 4);  // the handler went with the stop

    // A stop at the end is not final. Once the content has grown, the next pointer update starts
    // the scroller with the handler it brings along.
    area.horizontalScrollBar()->setRange(0, 100);
    scroller.update(QPointF(820, 150), QSizeF(800, 300), [&] { ++steps; });
    EXPECT_TRUE(scroller.isScrolling());
    scroller.tick(1.0 / 60);
    EXPECT_EQ(steps, 5);
    // A viewport too narrow for both zones scrolls only vertically.
    scroller.update(QPointF(10, 5), QSizeF(88, 300), [&] { ++steps; });
    // Two zones of 44 points fill a width of 88 completely, so no resting place would be left
    // between them and sideways scrolling is off. The height of 300 has room, and 5 points from
    // the top scrolls up.
    EXPECT_DOUBLE_EQ(scroller.velocity().x(), 0);
    EXPECT_LT(scroller.velocity().y(), 0);
    // The middle of the viewport lies in no zone, so this update ends the scrolling that the one
    // before started.
    scroller.update(QPointF(400, 150), QSizeF(800, 300), [&] { ++steps; });
    EXPECT_FALSE(scroller.isScrolling());
}

TEST(TimelineBlockDrag, RestingOnASeamOpensAGapAndDropsOnANewLane) {
    Lanes lanes;
    DragTestHost host(makeProject(lanes.state()));
    VideoEditProject& project = host.project();
    const auto layouts = host.controller.rowLayouts();
    const TimelineRowLayout& lane0 = rowOf(layouts, TrackSlot::overlay(0));
    const TimelineRowLayout& mainRow = rowOf(layouts, TrackSlot::main());
    // The seam between lane 0 and the main track: a new lane at index 0.
    const double seamY = (lane0.maxY + mainRow.minY) / 2;

    host.beginClipDrag(lanes.dragged.id, TrackSlot::overlay(0));
    const QPointF grab(420, lane0.midY);
    // The pointer goes straight down, so the clip keeps its 20 s and the drop is about the lane
    // alone.
    host.itemDragChanged(QSizeF(0, seamY - grab.y()), QPointF(grab.x(), seamY));
    EXPECT_FALSE(host.state.openSeam);
    // The first move onto the seam starts the waiting time but opens nothing; a pointer passing
    // over on its way to another row should not push the rows apart.
    ASSERT_EQ(host.state.seamDwell.pending(), TimelineSeam::overlay(0));
    // The gap opens by itself after the rest. No further move is sent while waiting.
    ASSERT_TRUE(waitUntil([&] { return host.state.openSeam.has_value(); }));
    EXPECT_EQ(host.state.openSeam, TimelineSeam::overlay(0));
    ASSERT_TRUE(host.state.dragBox.dragTargetRow());
    EXPECT_EQ(host.state.dragBox.dragTargetRow()->id, "seam");
    EXPECT_EQ(host.state.dragBox.dragTargetRow()->target, TrackDropTarget::insertOverlay(0));

    // The gap opened below lane 0: the pointer in it keeps aiming at the insertion.
    const TimelineGapPlacement gap = host.controller.gapPlacement(host.controller.rows());
    ASSERT_TRUE(gap.top);
    EXPECT_EQ(gap.rowID, mainRow.spec.id);
    // Fourteen points below the gap's top is where the insert line runs, well away from the rows
    // on both sides.
    const double inGap = *gap.top + 14;
    host.itemDragChanged(QSizeF(0, inGap - grab.y()), QPointF(grab.x(), inGap));
    EXPECT_EQ(host.state.openSeam, TimelineSeam::overlay(0));
    EXPECT_EQ(host.state.dragBox.dragTargetRow()->target, TrackDropTarget::insertOverlay(0));
    writeShot(host.paint(QRectF(0, 0, 800, 300)), "seam-gap.png");

    host.itemDragEnded();
    EXPECT_FALSE(host.state.openSeam);
    // The new lane takes index 0 and holds just the dragged clip. The two old lanes move up by
    // one, and the one it came from stays because the partner still lies on it.
    ASSERT_EQ(project.state().overlayTracks.size(), 3u);
    EXPECT_EQ(project.state().location(lanes.dragged.id)->track, TrackSlot::overlay(0));
    EXPECT_EQ(project.state().overlayTracks[0].clips.size(), 1u);

    // Leaving the gap closes it at the next move.
    project.undo();
    // After the undo the clip is back on the old lane 0, so the slot given here is right again.
    host.beginClipDrag(lanes.dragged.id, TrackSlot::overlay(0));
    // Opened by hand to skip the waiting time; the next move, 200 points further down, has to
    // close it.
    host.state.openSeam = TimelineSeam::overlay(0);
    host.itemDragChanged(QSizeF(0, 200), QPointF(grab.x(), grab.y() + 200));
    EXPECT_FALSE(host.state.openSeam);
    host.itemDragEnded();
}

// Three clips of 4 s lie end to end. The first is held 2 s in and moved 60 points, or 3 s, to the
// right. The drop reorders instead of leaving holes: the order becomes b, a, c, and a starts at 4,
// where b now ends.
TEST(TimelineBlockDrag, MainTrackDragWithTheMagnetShowsTheInsertion) {
    TimelineState s;
    EditClip a = clipOf(0, 4), b = clipOf(4, 4), c = clipOf(8, 4);
    s.mainClips = {a, b, c};
    DragTestHost host(makeProject(s));
    VideoEditProject& project = host.project();
    // Switched on before the drag begins, since makeProject leaves the magnet off.
    project.setMagnetEnabled(true);
    const double y = rowOf(host.controller.rowLayouts(), TrackSlot::main()).midY;
    host.beginClipDrag(a.id, TrackSlot::main());
    host.itemDragChanged(QSizeF(3 * 20, 0), QPointF(3 * 20 + 40, y));
    // Asserted, as the rest of the test makes sense only for an insertion between the main clips.
    ASSERT_TRUE(host.state.dragBox.clipDrag()->resolution.mainInsertion);
    EXPECT_EQ(host.state.dragTailWidth, 0);  // a magnet drag never grows the content
    writeShot(host.paint(QRectF(0, 0, 800, 300)), "main-insertion.png");
    host.itemDragEnded();
    ASSERT_EQ(project.state().mainClips.size(), 3u);
    EXPECT_EQ(project.state().mainClips[0].id, b.id);
    EXPECT_EQ(project.state().mainClips[1].id, a.id);
    EXPECT_DOUBLE_EQ(project.state().mainClips[1].timelineStart, 4);
}

// A drag can carry several types at once, and one of them has to win. The rows show filters before
// files, audio items before transitions and transitions before files; plain text is none of the
// timeline's kinds.
TEST(TimelineDropRouter, KindsByPrecedence) {
    ensureApplication();
    using Kind = TimelineDropRouter::DropKind;
    struct Case {
        std::vector<const char*> types;
        bool urls;
        Kind kind;
    };
    for (const Case& c : std::vector<Case>{{{"com.tavlen.filter"}, true, Kind::filter},
                                           {{"com.tavlen.audio-library-item", "com.tavlen.transition"}, false, Kind::audio},
                                           {{"com.tavlen.transition"}, true, Kind::transition},
                                           {{}, true, Kind::files},
                                           {{"text/plain"}, false, Kind::none}}) {
        QMimeData data;
        // The content is a dummy, because the kind is read from the type's name alone.
        for (const char* t : c.types) data.setData(t, "x");
        if (c.urls) data.setUrls({QUrl::fromLocalFile("/tmp/a.mov")});
        EXPECT_EQ(TimelineDropRouter::dropKind(data), c.kind) << (c.types.empty() ? "" : c.types.front());
    }
}

// Reading the file takes time, so the drag is accepted first and its placement follows later. The
// same holds for the drop: it returns at once, and the clip appears when the import is done.
TEST(TimelineDropRouter, FileDroppedFromOutsideLandsAtThePointer) {
    Lanes lanes;
    DragTestHost host(makeProject(lanes.state()));
    VideoEditProject& project = host.project();
    // The drop session is shared by the whole process, so anything an earlier test left there is
    // removed.
    MediaDropSession::shared().clear();
    const fs::path movie = mediatest::fixtures().h264Audio;
    const auto drag = filesOf({movie});
    const TimelineRowLayout lane1 = rowOf(host.controller.rowLayouts(), TrackSlot::overlay(1));
    const QPointF at(600, lane1.midY);  // 30 s at 20 points per second, after the lane's clip

    EXPECT_EQ(host.controller.dragEntered(*drag, at - QPointF(40, 0)), Qt::CopyAction);
    // The move is repeated at the same point because the plan fills up while the file is being
    // read, and an early move still finds no placements.
    ASSERT_TRUE(waitUntil([&] {
        host.controller.dragMoved(*drag, at);
        return host.controller.mediaFileDrop() && !host.controller.mediaFileDrop()->placements.empty();
    }));
    // A copy, since the drop clears the controller's plan.
    const MediaFileDropPlan plan = *host.controller.mediaFileDrop();
    EXPECT_DOUBLE_EQ(plan.placements[0].start, 30);
    EXPECT_DOUBLE_EQ(plan.placements[0].rowY, lane1.minY);
    writeShot(host.paint(QRectF(0, 0, 800, 300)), "file-drop.png");

    EXPECT_TRUE(host.controller.dropped(*drag, at));
    EXPECT_FALSE(host.controller.mediaFileDrop());
    // Both conditions are needed: the counter may stand at zero while the clip is missing, and the
    // clip is what the next lines read. The lane's own clip at 10 s comes first, so the new one
    // has index 1.
    ASSERT_TRUE(waitUntil([&] { return project.importingCount() == 0 && project.state().overlayTracks[1].clips.size() == 2; }));
    const EditClip& landed = project.state().overlayTracks[1].clips[1];
    EXPECT_DOUBLE_EQ(landed.timelineStart, 30);
    // Looks for the file name alone, as the clip stores a URL and not the path that was dropped.
    EXPECT_NE(landed.sourceURL.find(movie.filename().string()), std::string::npos);
    // After the drop no file drag is over the timeline: an update answers nothing.
    EXPECT_EQ(host.controller.dragMoved(*drag, at), Qt::IgnoreAction);
    // Waits for the work that goes on after the import, so that none of it is still running when
    // the project is destroyed.
    ASSERT_TRUE(waitUntil([&] { return project.pendingWork() == 0; }));
}

// What lands is the preset held as the current drag, not the text in the data: the data says
// tealOrange throughout, but the filter in the project is coldIron.
TEST(TimelineDropRouter, LooksLandWithinTheContentWidthOnly) {
    TimelineState s;
    s.mainClips = {clipOf(0, 10)};
    DragTestHost host(makeProject(s));
    VideoEditProject& project = host.project();
    project.setPixelsPerSecond(100);
    QMimeData look;
    look.setData(FilterDrag::contentType, "tealOrange");

    // The current preset is shared between tests, so it is emptied before checking that data
    // without a preset is refused.
    FilterDrag::currentPreset().reset();
    EXPECT_EQ(host.controller.dragMoved(look, QPointF(450, 10)), Qt::IgnoreAction);  // no look is being dragged

    FilterDrag::currentPreset() = FilterPreset::coldIron;
    const double width = host.controller.contentWidth();
    EXPECT_EQ(host.controller.dragEntered(look, QPointF(450, 10)), Qt::CopyAction);
    EXPECT_EQ(host.controller.dragMoved(look, QPointF(450, 10)), Qt::CopyAction);
    ASSERT_TRUE(host.controller.filterDrop());
    // The pointer is at 450 / 100 = 4.5 s and the look starts at 3 s, so it begins 1.5 s to the
    // left of the pointer.
    EXPECT_DOUBLE_EQ(host.controller.filterDrop()->start, 3);
    writeShot(host.paint(QRectF(0, 0, 800, 200)), "look-drop.png");
    EXPECT_EQ(host.controller.dragMoved(look, QPointF(width + 1, 10)), Qt::IgnoreAction);
    EXPECT_FALSE(host.controller.filterDrop());  // told it left
    // A refused drop keeps the current preset, which lets the drop inside the content below still
    // land the same drag.
    EXPECT_FALSE(host.controller.dropped(look, QPointF(width + 1, 10)));
    EXPECT_TRUE(project.state().filters.empty());

    // No move was sent since the pointer left, so the drop has to find the place from its own
    // point.
    EXPECT_TRUE(host.controller.dropped(look, QPointF(450, 10)));
    ASSERT_EQ(project.state().filters.size(), 1u);
    EXPECT_EQ(project.state().filters[0].preset, FilterPreset::coldIron);
    EXPECT_DOUBLE_EQ(project.state().filters[0].timelineStart, 3);
    EXPECT_EQ(project.selection().filterIDs, std::set<platform::Uuid>{project.state().filters[0].id});
    // Cleared after landing, so that later data of this type does not count as the same drag going
    // on.
    EXPECT_FALSE(FilterDrag::currentPreset());
    EXPECT_FALSE(host.controller.filterDrop());
}

// The transition type outranks the files it travels with, and the drag stays a transition even
// when no kind is set. Falling back to the files would import a clip nobody meant to drop.
TEST(TimelineDropRouter, ATransitionWithFilesAndNoKindIsATransitionThatLandsNothing) {
    Lanes lanes;
    DragTestHost host(makeProject(lanes.state()));
    VideoEditProject& project = host.project();
    const TimelineState before = project.state();
    MediaDropSession::shared().clear();
    // Without a current kind the name crossFade in the data counts for nothing, just as a look's
    // text does not choose its preset.
    TransitionDragPayload::current.reset();
    const auto drag = filesOf({mediatest::fixtures().h264Audio});
    drag->setData("com.tavlen.transition", "crossFade");
    const TimelineRowLayout main = rowOf(host.controller.rowLayouts(), TrackSlot::main());
    const QPointF at(100, main.midY);
    // The timeline keeps the drag (so nothing behind it imports the files), proposes nothing
    // and lands nothing.
    EXPECT_EQ(host.controller.dragEntered(*drag, at), Qt::CopyAction);
    EXPECT_EQ(host.controller.dragMoved(*drag, at), Qt::IgnoreAction);
    EXPECT_FALSE(host.controller.mediaFileDrop());
    EXPECT_FALSE(host.controller.dropped(*drag, at));
    EXPECT_EQ(project.importingCount(), 0);
    EXPECT_EQ(project.state(), before);
}

// The project has no library drop set here, so nobody is there to take an audio item, although its
// type is known to the router.
TEST(TimelineDropRouter, AudioLibraryItemsAndUnknownTypesAreRefused) {
    Lanes lanes;
    DragTestHost host(makeProject(lanes.state()));
    const TimelineState before = host.project().state();
    MediaDropSession::shared().clear();
    // The third entry is a label for the case below and not a type; that drag is filled with a web
    // address instead.
    for (const char* type : {"com.tavlen.audio-library-item", "text/plain", "a web link"}) {
        QMimeData data;
        // A link dragged from a browser carries URLs, none of them a local file.
        if (std::string(type) == "a web link") data.setUrls({QUrl("https://example.com/clip.mp4")});
        else data.setData(type, "x");
        EXPECT_EQ(host.controller.dragEntered(data, QPointF(100, 100)), Qt::IgnoreAction) << type;
        EXPECT_EQ(host.controller.dragMoved(data, QPointF(100, 100)), Qt::IgnoreAction) << type;
        EXPECT_FALSE(host.controller.dropped(data, QPointF(100, 100))) << type;
    }
    EXPECT_EQ(host.project().state(), before);
}

namespace {

// The library's side as the timeline sees it: records what it is handed and shows a fixed
// band over audio lane 0 with one guide while an item is "dragged".
class RecordingLibraryDrop final : public TimelineLibraryDrop {
public:
    // Set by the test: dragging is the answer to isDragActive, and shown is the preview handed
    // back on each update. The other fields keep what the latest call brought.
    bool dragging = true;
    std::vector<std::string> events;
    std::optional<QPointF> last;
    double pps = 0;
    std::size_t rows = 0;
    Preview shown;

    bool isDragActive() const override { return dragging; }
    void entered(const Layout& l, QPointF at) override { record("entered", l, at); }
    // Answers through the layout's callbacks, as the band and the gap belong to the view. Each
    // callback is checked first, because calling an empty std::function throws.
    Qt::DropAction updated(const Layout& l, QPointF at) override {
        record("updated", l, at);
        if (l.setPreview) l.setPreview(shown);
        if (l.setOpenSeam) l.setOpenSeam(TimelineSeam::audio(1), true);
        return Qt::CopyAction;
    }
    void exited(const Layout& l) override {
        // Leaving brings no point, so it is noted directly and the last point and scale stay those
        // of the move before.
        events.push_back("exited");
        if (l.setPreview) l.setPreview(std::nullopt);
        if (l.setOpenSeam) l.setOpenSeam(std::nullopt, true);
    }
    bool performDrop(const Layout& l, QPointF at) override {
        record("dropped", l, at);
        if (l.setPreview) l.setPreview(std::nullopt);
        return true;
    }

private:
    // Keeps the order of the calls, but the values of the latest one alone.
    void record(const char* what, const Layout& l, QPointF at) {
        events.push_back(what);
        last = at;
        pps = l.pps;
        rows = l.rows.size();
    }
};

}  // namespace

// The timeline passes library drags on and draws what comes back; it does not work out the landing
// itself.
TEST(TimelineDropRouter, AudioLibraryDragsGoToTheLibraryWhichDrawsItsBandAndGuides) {
    Lanes lanes;
    DragTestHost host(makeProject(lanes.state()));
    auto library = std::make_shared<RecordingLibraryDrop>();
    host.project().setLibraryDrop(library);
    // Copied, so the row's place is still known after the library has opened a gap and the layouts
    // have changed.
    const TimelineRowLayout sound = rowOf(host.controller.rowLayouts(), TrackSlot::audio(0));
    // A band from 2 s, 3 s long, over the full height of the lane, with guides at 2 s and 12 s. At
    // 20 points per second the band covers 40 to 100 and the guides stand at 40 and 240.
    library->shown = {2, 3, sound.minY, sound.maxY - sound.minY, {2, 12}};
    QMimeData data;
    data.setData(TimelineDropRouter::audioLibraryItemType, "rain");

    // Nothing of the library's while none of its items is dragged.
    library->dragging = false;
    // The type in the data is not enough. The library must also say that one of its items is being
    // dragged, and when it does not, it is not even told of the drag.
    EXPECT_EQ(host.controller.dragEntered(data, QPointF(100, sound.midY)), Qt::IgnoreAction);
    EXPECT_EQ(host.controller.dragMoved(data, QPointF(100, sound.midY)), Qt::IgnoreAction);
    EXPECT_TRUE(library->events.empty());

    library->dragging = true;
    EXPECT_EQ(host.controller.dragEntered(data, QPointF(100, sound.midY)), Qt::CopyAction);
    EXPECT_EQ(host.controller.dragMoved(data, QPointF(120, sound.midY)), Qt::CopyAction);
    EXPECT_EQ(library->last, QPointF(120, sound.midY));
    EXPECT_EQ(library->pps, 20);
    // The library gets the same rows the view shows, so that its answer can be placed among them.
    EXPECT_EQ(library->rows, host.controller.rows().size());
    ASSERT_TRUE(host.controller.libraryDrop());
    EXPECT_EQ(*host.controller.libraryDrop(), library->shown);
    EXPECT_EQ(host.state.openSeam, TimelineSeam::audio(1)) << "the library opens gaps through the view";

    // The band in the drop tint from 2 s to 5 s on the lane, a yellow line at each guide.
    host.state.openSeam.reset();
    // The seam had to be closed first: an open gap moves the rows below it, and the lane would no
    // longer be at the height measured at the start.
    const QImage image = host.paint(QRectF(0, 0, 800, 300));
    writeShot(image, "library-drop.png");
    const int y = static_cast<int>(sound.midY);
    // Pixel 70 is 3.5 s, inside the band. Pixel 150 is 7.5 s, between the band's end at 100 and
    // the guide at 240, so the bare lane must show there.
    const QColor lane(52, 52, 56), inside = image.pixelColor(70, y);
    // The fill is see-through and mixes with the lane's colour, so a clear rise is asked for and
    // not an exact value.
    EXPECT_GT(inside.blue(), lane.blue() + 10) << "the drop tint's light fill over the band";
    EXPECT_GT(inside.green(), lane.green() + 10);
    EXPECT_EQ(image.pixelColor(150, y), lane) << "nothing past 5 s";
    EXPECT_EQ(image.pixelColor(240, 20), QColor(255, 204, 0)) << "the guide at 12 s";
    EXPECT_EQ(image.pixelColor(40, 20), QColor(255, 204, 0)) << "the guide at 2 s";

    // Leaving goes to the library as well, and the library takes its preview back through the
    // layout.
    host.controller.dragLeft();
    EXPECT_FALSE(host.controller.libraryDrop());
    // The drop reaches the library without a new entry before it, as the item still counts as
    // dragged. The events then show the four calls in order, with none repeated.
    EXPECT_TRUE(host.controller.dropped(data, QPointF(130, sound.midY)));
    EXPECT_EQ(library->events, (std::vector<std::string>{"entered", "updated", "exited", "dropped"}));
}

TEST(TimelineDragOverlay, PlaceholderInsertLineAndMarqueeAreDrawnInTheDropTint) {
    Lanes lanes;
    DragTestHost host(makeProject(lanes.state()));
    // An open seam is enough to have the line drawn; no drag session is needed.
    host.state.openSeam = TimelineSeam::overlay(0);
    const TimelineGapPlacement gap = host.controller.gapPlacement(host.controller.rows());
    ASSERT_TRUE(gap.top);
    // Two themes, so that a colour fixed in the drawing code would fail for at least one of them.
    for (AppTheme theme : {AppTheme::classic, AppTheme::forest}) {
        const QImage image = host.paint(QRectF(0, 0, 800, 300), theme);
        const QColor tint = TimelineDropPlaceholder::dropTint(theme);
        // The insert line's middle lies 14 points below the gap's top, across the content.
        for (int x : {5, 400, 795}) EXPECT_EQ(image.pixelColor(x, static_cast<int>(*gap.top + 14)), tint) << x;
        // Four points below its middle the line has ended, which tells a thin line from a filled
        // gap.
        EXPECT_NE(image.pixelColor(400, static_cast<int>(*gap.top + 18)), tint);
    }
}

// Grabbing a clip that is already selected keeps the selection and takes the other clips along.
// After the landing the selection shrinks to the clip that was held.
TEST(TimelineBlockDrag, ASelectedClipBringsTheSelectionAndLandsAloneSelected) {
    Lanes lanes;
    DragTestHost host(makeProject(lanes.state()));
    VideoEditProject& project = host.project();
    project.selectClips({lanes.dragged.id, lanes.blocker.id});
    host.beginClipDrag(lanes.dragged.id, TrackSlot::overlay(0));
    EXPECT_EQ(project.selection().clipIDs, (std::set<platform::Uuid>{lanes.dragged.id, lanes.blocker.id}));
    EXPECT_TRUE(host.isDragMember(lanes.blocker.id));
    const auto layouts = host.controller.rowLayouts();
    const double from = rowOf(layouts, TrackSlot::overlay(0)).midY, to = rowOf(layouts, TrackSlot::main()).midY;
    // Down onto the main track, 2 s later: the lane-1 clip comes along by the same shift.
    host.itemDragChanged(QSizeF(40, to - from), QPointF(460, to));
    ASSERT_TRUE(host.state.dragBox.dragTargetRow());
    EXPECT_EQ(host.state.dragBox.dragTargetRow()->target, TrackDropTarget::main());
    host.itemDragEnded();
    // The blocker has moved too but is no longer selected, so a following drag of the same clip
    // would move it alone.
    EXPECT_EQ(project.selection().clipIDs, std::set<platform::Uuid>{lanes.dragged.id});
    EXPECT_EQ(project.state().location(lanes.dragged.id)->track, TrackSlot::main());
    // The main track is taken over [0, 30), so the clip cannot count on the wanted 22 s. The shift
    // is read from where it landed, and the blocker must have moved by that much, not by the
    // pointer's 2 s.
    const double shift = project.state().clip(lanes.dragged.id)->timelineStart - 20;
    EXPECT_DOUBLE_EQ(project.state().clip(lanes.blocker.id)->timelineStart, 10 + shift);
}

// Listeners repaint on these signals, so a repeated value should stay silent. The clip session and
// the marquee are the exceptions and report each call, while offsets, marquee hits and target rows
// report a change of value.
TEST(TimelineDragState, NotifiesOnlyRealChanges) {
    ensureApplication();
    TimelineDragBox box;
    std::map<std::string, int> told;
    QObject::connect(&box, &TimelineDragBox::clipDragChanged, [&] { ++told["clipDrag"]; });
    QObject::connect(&box, &TimelineDragBox::offsetsChanged, [&] { ++told["offsets"]; });
    QObject::connect(&box, &TimelineDragBox::marqueeChanged, [&] { ++told["marquee"]; });
    QObject::connect(&box, &TimelineDragBox::marqueeHitChanged, [&] { ++told["marqueeHit"]; });
    QObject::connect(&box, &TimelineDragBox::dragTargetRowChanged, [&] { ++told["target"]; });
    QObject::connect(&box, &TimelineDragBox::textDropRowChanged, [&] { ++told["text"]; });
    using Counts = std::map<std::string, int>;

    box.endClipDrag();  // at rest: the session again, nothing else
    EXPECT_EQ(told, (Counts{{"clipDrag", 1}}));

    told.clear();
    ClipDragSession session;
    const platform::Uuid id = platform::Uuid::random();
    // Starting reports the session and the offsets. The update with the same delta reports the
    // session alone, and the one to 1.5 s reports both, which makes 3 and 2.
    box.beginClipDrag(session, DragOffsets{{id}, 0, true});
    session.resolution.delta = 0;
    box.updateClipDrag(session);  // the same offset
    session.resolution.delta = 1.5;
    box.updateClipDrag(session);
    EXPECT_EQ(told, (Counts{{"clipDrag", 3}, {"offsets", 2}}));
    EXPECT_EQ(box.offsets(), (DragOffsets{{id}, 1.5, true}));

    told.clear();
    // The same row is set twice and counts once, because the targets are compared by value.
    const DragRowTarget row{"lane", TrackDropTarget::overlay(1)};
    box.setDragTargetRow(row);
    box.setDragTargetRow(row);
    box.setTextDropRow(2);
    box.setTextDropRow(2);
    EXPECT_EQ(told, (Counts{{"target", 1}, {"text", 1}}));

    told.clear();
    // Ending clears the two aimed rows along with the offsets. Each was set, so each reports once;
    // in the call at rest above they were empty and stayed silent.
    box.endClipDrag();
    EXPECT_EQ(told, (Counts{{"clipDrag", 1}, {"offsets", 1}, {"target", 1}, {"text", 1}}));
    EXPECT_EQ(box.offsets(), DragOffsets{});
    EXPECT_FALSE(box.dragTargetRow());
    EXPECT_FALSE(box.textDropRow());

    told.clear();
    TimelineMarquee::Session marquee;
    marquee.hit.clips = {id};
    box.setMarquee(marquee);
    // The rectangle grows but still covers the same clip, so the marquee reports again and the hit
    // does not.
    marquee.current = {40, 30};
    box.setMarquee(marquee);  // the same items covered
    EXPECT_EQ(told, (Counts{{"marquee", 2}, {"marqueeHit", 1}}));
    box.clearMarquee();
    // The second clearing finds no hit left. The marquee goes from 2 to 4 reports, while the hit
    // gains one from the first clearing.
    box.clearMarquee();
    EXPECT_EQ(told, (Counts{{"marquee", 4}, {"marqueeHit", 2}}));
}

TEST(TimelineEdgeAutoScroll, ACornerScrollsBothAxesEachStep) {
    ensureApplication();
    QAbstractScrollArea area;
    area.resize(800, 300);
    area.horizontalScrollBar()->setRange(0, 500);
    area.verticalScrollBar()->setRange(0, 500);
    TimelineScrollGeometry geometry;
    QObject owner;
    geometry.attach(&area, &owner);
    TimelineEdgeAutoScroller scroller;
    scroller.setGeometry(&geometry);
    int steps = 0;
    // Ten points outside both edges gives full speed on both axes. At 900 points per second and 60
    // steps a second, each axis moves 15.
    scroller.update(QPointF(810, 310), QSizeF(800, 300), [&] { ++steps; });
    EXPECT_DOUBLE_EQ(scroller.velocity().x(), 900);
    EXPECT_DOUBLE_EQ(scroller.velocity().y(), 900);
    scroller.tick(1.0 / 60);
    EXPECT_EQ(area.horizontalScrollBar()->value(), 15);
    EXPECT_EQ(area.verticalScrollBar()->value(), 15);
    // One call for the step, not one for each axis; otherwise the dragged items would be updated
    // twice, the first time with half of the movement.
    EXPECT_EQ(steps, 1);
    // Without a geometry the next step stops and drops the handler.
    scroller.setGeometry(nullptr);
    EXPECT_FALSE(scroller.isScrolling());
    // A timer event may still arrive after the geometry is gone, and it must neither scroll nor
    // call the handler.
    scroller.tick(1.0 / 60);
    EXPECT_EQ(steps, 1);
}

// A second of resting in the right edge zone scrolls as far as the speed of that depth says:
// the sub-point steps add up instead of each moving a whole point, so the speed still grows
// from nothing at the zone's inner border; a step of 0.01 point or less stops the scroller.
TEST(TimelineEdgeAutoScroll, ASecondInTheZoneScrollsAsFarAsItsDepthsSpeed) {
    ensureApplication();
    // The speed is 900 * (depth / 44)², so depth 10 gives about 46.5 points in a second and depth
    // 2 about 1.86. The bar holds whole points and shows 46 and 1: the rest is carried on, not
    // rounded up. Depth 1 gives 0.46 points per second, or 0.008 a step, which is under the limit
    // and stops.
    struct Case {
        double depth;     // points into the 44-point zone
        int scrolled;     // after 60 steps of 1/60 s
        bool stillGoing;
    };
    for (const Case& c : {Case{1, 0, false}, Case{2, 1, true}, Case{10, 46, true}, Case{22, 225, true}}) {
        SCOPED_TRACE(c.depth);
        QAbstractScrollArea area;
        area.resize(800, 300);
        area.horizontalScrollBar()->setRange(0, 5000);
        TimelineScrollGeometry geometry;
        QObject owner;
        geometry.attach(&area, &owner);
        TimelineEdgeAutoScroller scroller;
        scroller.setGeometry(&geometry);
        // The zone begins 44 points before the right edge, at 756, and the depth is counted from
        // there.
        scroller.update(QPointF(800 - 44 + c.depth, 150), QSizeF(800, 300), [] {});
        EXPECT_NEAR(scroller.velocity().x(), 900 * (c.depth / 44) * (c.depth / 44), 1e-9);
        // For depth 1 the first step stops the scroller and the loop with it; the other depths run
        // all 60 steps.
        for (int i = 0; i < 60 && scroller.isScrolling(); ++i) scroller.tick(1.0 / 60);
        EXPECT_EQ(area.horizontalScrollBar()->value(), c.scrolled);
        EXPECT_EQ(scroller.isScrolling(), c.stillGoing);
    }
}
