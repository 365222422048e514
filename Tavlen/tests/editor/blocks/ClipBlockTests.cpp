/*
 * These tests build timeline rows from a project state, then paint them into an image or send
 * pointer events to the items, and compare pixels, selection, playhead and undo history with what
 * the row should show or do. Both suites use one fixture, whose scale puts one second at 100
 * points, so a clip from 1 s to 3 s covers x 100 to 300. Items are made from the state at that
 * moment, so a test that changes selection, zoom or drag state makes the row again before looking
 * at the result. Paint tests also have to wait for thumbnails, which arrive after the first paint.
 */
#include "Tavlen/tests/editor/blocks/ClipBlockFixture.h"

#include "Tavlen/editor/blocks/PaintLayer.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QColor>

#include <cmath>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// The area is cut to the image first, so pixel() is not asked for a point outside it; with no
// overlap the loops do not run and the result is 0. QRect's bottom() and right() are the last
// pixels inside the rectangle, hence the <= in both loops.
int distinctColours(const QImage& image, QRect area) {
    std::set<QRgb> seen;
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) seen.insert(image.pixel(x, y));
    return static_cast<int>(seen.size());
}

// Neighbouring channels may differ by 2, which leaves room for rounding in blending: (100, 102,
// 104) still passes, though red and blue are 4 apart.
bool isGrey(QRgb c) { return std::abs(qRed(c) - qGreen(c)) <= 2 && std::abs(qGreen(c) - qBlue(c)) <= 2; }

}  // namespace

using ClipBlockPaint = ClipBlockFixture;

TEST_F(ClipBlockPaint, ShortAndTallRowsInBothThemes) {
    TimelineState s;
    EditClip a = movieClip(0.2, 2.5);
    // At speed 1.5 the clip uses 3.75 s of source for 3.75 / 1.5 = 2.5 s of timeline, so both
    // fields have to change together to keep its length.
    a.speed = 1.5;
    a.sourceDuration = 3.75;  // 2.5 s on the timeline
    a.transitionAfter = ClipTransition::crossFade;
    ClipAnimation keys;
    keys.centerX.keys = {{0.5, 0.4}, {2, 0.6}};
    a.animation = keys;
    // This clip covers x 340 to 590 and the selected one x 20 to 270, so the samples at x 150 and
    // x 450 below fall in one clip each.
    EditClip b = movieClip(3.4, 2.5);
    b.isMuted = true;
    EditClip voice = movieClip(0.5, 3.5);
    voice.isAudioOnly = true;
    s.mainClips = {a, b};
    EditLane lane;
    lane.clips = {voice};
    s.audioTracks = {lane};
    setState(s);
    project().selectClips({a.id});

    struct Case {
        const char* name;
        AppTheme theme;
        double height;
    };
    const Case cases[] = {{"classic-short", AppTheme::classic, 40},
                          {"classic-tall", AppTheme::classic, 120},
                          {"forest-short", AppTheme::forest, 40},
                          {"forest-tall", AppTheme::forest, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The main row starts at y 2 and the audio row 4 points below its end: at height 40 they
        // cover 2 to 42 and 46 to 96, inside an image 100 high.
        const TimelineRowRange mainRow = row(TrackSlot::main(), c.height, 2);
        const TimelineRowRange audioRow = row(TrackSlot::audio(0), 50, c.height + 6);
        // Items are made again for each paint. Both rows go into one list because the host paints
        // a single list per image, and the audio items are moved out of their temporary list.
        auto paintRows = [&] {
            TimelineItems all = items(mainRow);
            for (auto& item : items(audioRow)) all.push_back(std::move(item));
            return host->paint(all, QRectF(0, 0, 640, c.height + 60), c.theme);
        };
        // Thumbnails, the waveform peaks and the still arrive later; each arrival repaints. A row
        // height an earlier case drew already finds its frames made, with nothing left to arrive.
        const QRect strip(40, 2 + 16 + 4, 200, 8);
        const QImage first = paintRows();
        // The host serves all four cases, so its update count carries over from one to the next;
        // an arrival is judged by growth past this value, not by the count itself.
        const int before = host->updates;
        if (distinctColours(first, strip) <= 30) {
            ASSERT_TRUE(waitUntil([&] { return host->updates > before; }));
        }
        QImage image;
        // Each poll repaints, since one update may bring just part of the frames. The image that
        // ends the wait is the one saved and sampled below.
        ASSERT_TRUE(waitUntil([&] {
            image = paintRows();
            return distinctColours(image, strip) > 30;
        })) << "the thumbnail strip shows frames";
        const std::string file = std::string("/tmp/clip-") + c.name + ".png";
        image.save(QString::fromStdString(file));

        // The fill is the row's colour, not the background; the selected block has its ring.
        const QRgb background = qRgb(30, 30, 30);
        EXPECT_NE(image.pixel(150, 10), background);
        // y 3 is one pixel below the row's top at y 2, so the sample falls on the ring and not on
        // the fill that y 10 shows.
        const QColor ring = QColor(image.pixel(150, 3));
        // Classic asks for a light ring. Forest asks for one near (18, 63, 50), with the three
        // channel differences adding up to less than 60: (30, 80, 60) gives 12 + 17 + 10 = 39 and
        // passes.
        if (c.theme == AppTheme::classic)
            EXPECT_GT(ring.lightness(), 200) << "white ring";
        else
            EXPECT_LT(std::abs(ring.red() - 18) + std::abs(ring.green() - 63) + std::abs(ring.blue() - 50), 60);
        // The unselected clip has no ring: its fill shows through at its top edge.
        const QColor edge = QColor(image.pixel(450, 3));
        EXPECT_GT(std::abs(edge.lightness() - ring.lightness()) + std::abs(edge.green() - ring.green()), 20);
    }
}

TEST_F(ClipBlockPaint, HiddenTracksAndHiddenClipsAreGreyAndHiddenTracksDeaf) {
    TimelineState s;
    EditClip a = movieClip(0, 2);
    EditClip b = movieClip(2.5, 1);
    b.isHidden = true;
    EditLane lane;
    lane.clips = {a};
    lane.isHidden = true;
    s.overlayTracks = {lane};
    s.mainClips = {b};
    setState(s);

    // The last argument marks the row itself as hidden. The clip covers x 0 to 200, so a live row
    // would have a block under the point (50, 30) used below.
    TimelineItems hidden = items(row(TrackSlot::overlay(0), 60, 2, 0, 60, true));
    ASSERT_FALSE(hidden.empty());
    for (const auto& item : hidden) {
        EXPECT_NE(dynamic_cast<DimmedItem*>(item.get()), nullptr);
        EXPECT_FALSE(item->contains(QPointF(50, 30)));
    }
    EXPECT_EQ(BlockTestHost::itemAt(hidden, QPointF(50, 30)), nullptr) << "a hidden track's blocks take no clicks";
    const QImage dim = host->paint(hidden, QRectF(0, 0, 300, 64), AppTheme::classic);
    EXPECT_TRUE(isGrey(dim.pixel(100, 10)));
    // The background is grey too, so the grey check alone would pass on an empty row; this one
    // shows that something was painted there.
    EXPECT_NE(dim.pixel(100, 10), qRgb(30, 30, 30));

    TimelineItems mainRow = items(row(TrackSlot::main(), 60));
    ASSERT_EQ(clipBlocks(mainRow).size(), 1u) << "one block, with its volume line over it";
    EXPECT_NE(BlockTestHost::itemAt(mainRow, QPointF(300, 30)), nullptr) << "a hidden clip still takes clicks";
    const QImage clip = host->paint(mainRow, QRectF(0, 0, 400, 64), AppTheme::forest);
    EXPECT_TRUE(isGrey(clip.pixel(300, 10)));
}

TEST_F(ClipBlockPaint, OnlyTheVisibleClipsBecomeBlocks) {
    TimelineState s;
    std::vector<EditClip> many;
    for (int i = 0; i < 5000; ++i) many.push_back(movieClip(i * 1.0, 1));
    s.mainClips = many;
    setState(s);
    // Clip 100 ends at 101 and clip 105 starts at 105, so both overlap the window from 100.5 to
    // 105.2 in part and are made whole. Clip 99 has ended by 100, and clip 106 starts after the
    // window.
    const TimelineItems made = items(row(TrackSlot::main(), 60, 2, 100.5, 105.2));
    const std::vector<ClipBlock*> visible = clipBlocks(made);
    ASSERT_EQ(visible.size(), 6u);  // clips 100 ... 105
    EXPECT_EQ(visible.front()->clip().id, many[100].id);
    EXPECT_EQ(visible.back()->clip().id, many[105].id);
    // Frames are in content coordinates, not relative to the window: 100 s at 100 points a second
    // is 10000.
    EXPECT_DOUBLE_EQ(visible.front()->frame().left(), 10000);
}

using ClipBlockGestures = ClipBlockFixture;

TEST_F(ClipBlockGestures, ClickSelectsAndSeeksModifiersToggle) {
    TimelineState s;
    EditClip a = movieClip(1, 2);  // 100...300
    EditClip b = movieClip(3, 1);  // 300...400
    s.mainClips = {a, b};
    s.frameRate = ProjectFrameRate::fps30;
    setState(s);

    TimelineItems list = items(row(TrackSlot::main(), 60));
    click(list, QPointF(150, 30));
    EXPECT_EQ(project().selection().clipIDs, (std::set<platform::Uuid>{a.id}));
    EXPECT_NEAR(project().clock().time(), 1.5, 1e-9);

    list = items(row(TrackSlot::main(), 60));
    // x 299.9 is 2.999 s, later than the start of the clip's last frame at 3 - 1/30 = 2.967 s. The
    // seek is held to that frame, so the playhead stays on the clicked clip and does not run into
    // the next one at 3 s.
    click(list, QPointF(299.9, 30));  // the trailing handle's strip also taps (above the volume line)
    EXPECT_NEAR(project().clock().time(), 3 - 1.0 / 30, 1e-9) << "one frame before the end";

    list = items(row(TrackSlot::main(), 60));
    click(list, QPointF(350, 30), Qt::ControlModifier);
    EXPECT_EQ(project().selection().clipIDs, (std::set<platform::Uuid>{a.id, b.id}));
    EXPECT_NEAR(project().clock().time(), 3 - 1.0 / 30, 1e-9) << "a toggling click leaves the playhead";
    list = items(row(TrackSlot::main(), 60));
    // Shift toggles just as Control does: the first clip is already selected, so this click takes
    // it out and leaves the second.
    click(list, QPointF(150, 30), Qt::ShiftModifier);
    EXPECT_EQ(project().selection().clipIDs, (std::set<platform::Uuid>{b.id}));

    list = items(row(TrackSlot::main(), 60));
    EXPECT_EQ(BlockTestHost::itemAt(list, QPointF(150, 30))->toolTip(at(QPointF(150, 30))), "clip-block");
    EXPECT_FALSE(project().canUndo()) << "selecting and seeking are no edits";
}

TEST_F(ClipBlockGestures, SplitToolTapSplitsAsOneStep) {
    TimelineState s;
    EditClip a = movieClip(0, 3);
    s.mainClips = {a};
    setState(s);
    project().setActiveTool(TimelineTool::split);
    const TimelineState before = project().state();

    TimelineItems list = items(row(TrackSlot::main(), 60));
    ClipBlock* block = this->block(list, a.id);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->handleRect(true).isEmpty()) << "no trim handles under the split tool";
    EXPECT_EQ(block->cursor(at(QPointF(120, 30))), Qt::CrossCursor);
    // The body does not drag under the split tool: a move is still a tap.
    ASSERT_TRUE(block->press(at(QPointF(120, 30))));
    // A move to x 160 would be 1.6 s, yet the cut and the playhead are expected at 1.2 s: the
    // point of the press decides, not that of the release.
    block->move(at(QPointF(160, 30)));
    block->release(at(QPointF(160, 30)));
    EXPECT_TRUE(host->calls.empty());
    ASSERT_EQ(project().state().mainClips.size(), 2u);
    EXPECT_NEAR(project().state().mainClips[1].timelineStart, 1.2, 1e-9);
    EXPECT_NEAR(project().clock().time(), 1.2, 1e-9);
    project().undo();
    EXPECT_EQ(project().state(), before);
}

TEST_F(ClipBlockGestures, TrimThroughTheHandleIsOneUndoStep) {
    TimelineState s;
    EditClip a = movieClip(1, 2, clipMovie());
    // Starting 1 s into the source gives sourceStart a value that can be seen to move with the
    // leading edge.
    a.sourceStart = 1;
    s.mainClips = {a};
    setState(s);
    project().selectClips({a.id});
    const TimelineState before = project().state();

    for (bool leading : {true, false}) {
        SCOPED_TRACE(leading);
        TimelineItems list = items(row(TrackSlot::main(), 60));
        ClipBlock* block = this->block(list, a.id);
        const QRectF handle = block->handleRect(leading);
        ASSERT_FALSE(handle.isEmpty());
        EXPECT_DOUBLE_EQ(handle.width(), 5) << "highlighted handles are 5 points wide";
        const QPointF grip = handle.center();
        EXPECT_EQ(BlockTestHost::itemAt(list, grip), block);
        EXPECT_EQ(block->cursor(at(grip)), Qt::SplitHCursor);
        // The content point stays the same through the whole gesture and just the second, global
        // point changes. The trim is therefore measured in global coordinates, which do not shift
        // when the block's own edge moves under the pointer.
        ASSERT_TRUE(block->press(at(grip, QPoint(500, 500))));
        block->move(at(grip, QPoint(501, 500)));  // under 2 points: not yet a trim
        EXPECT_FALSE(project().isInLiveEdit());
        block->move(at(grip, QPoint(530, 500)));
        EXPECT_TRUE(host->blockState(a.id).isTrimming);
        // The distance counts from the press at 500, not from the previous move at 530, so the
        // earlier step is not added twice.
        block->move(at(grip, QPoint(550, 500)));  // 50 points at 100 pt/s: half a second later
        block->release(at(grip, QPoint(550, 500)));
        EXPECT_FALSE(host->blockState(a.id).isTrimming);
        const EditClip& trimmed = project().state().mainClips[0];
        if (leading) {
            EXPECT_NEAR(trimmed.timelineStart, 1.5, 1e-9);
            EXPECT_NEAR(trimmed.sourceStart, 1.5, 1e-9);
            EXPECT_NEAR(trimmed.timelineEnd(), 3, 1e-9);
        } else {
            EXPECT_NEAR(trimmed.timelineEnd(), 3.5, 1e-9);
        }
        EXPECT_EQ(project().undoActionName(), "Edit Timeline");
        project().undo();
        EXPECT_EQ(project().state(), before) << "the whole trim is one step";
    }

    // Not highlighted: the invisible handle is 8 points wide; a narrow block has none.
    project().clearSelection();
    TimelineItems list = items(row(TrackSlot::main(), 60));
    EXPECT_DOUBLE_EQ(block(list, a.id)->handleRect(false).width(), 8);
    // The clip lasts 2 s, so 13 points a second make it 26 wide and 13.25 make it 26.5; the limit
    // for having handles lies between the two.
    project().setPixelsPerSecond(13);  // 26 points: no handles
    list = items(row(TrackSlot::main(), 60));
    EXPECT_TRUE(block(list, a.id)->handleRect(true).isEmpty());
    project().setPixelsPerSecond(13.25);  // 26.5 points
    list = items(row(TrackSlot::main(), 60));
    EXPECT_FALSE(block(list, a.id)->handleRect(true).isEmpty());
}

TEST_F(ClipBlockGestures, MoveDragReportsToTheHost) {
    TimelineState s;
    EditClip a = movieClip(1, 2);
    s.overlayTracks = {EditLane{}};
    s.overlayTracks.edit(0).clips = {a};
    setState(s);
    TimelineItems list = items(row(TrackSlot::overlay(0), 60));
    ClipBlock* block = this->block(list, a.id);
    ASSERT_TRUE(block->press(at(QPointF(180, 30))));
    block->move(at(QPointF(182, 31)));
    EXPECT_TRUE(host->calls.empty()) << "under 4 points nothing starts";
    // This move is 10 points from the press, past the threshold, and it yields both the begin call
    // and the first change. The next move gives the second change.
    block->move(at(QPointF(190, 30)));
    block->move(at(QPointF(230, 40)));
    EXPECT_TRUE(host->blockState(a.id).isMoving);
    block->release(at(QPointF(230, 40)));
    EXPECT_EQ(host->calls, (std::vector<std::string>{"beginClip " + a.id.toString(), "change", "change", "end"}));
    // The translation is the whole way from the press: 230 - 180 = 50 across and 40 - 30 = 10
    // down.
    EXPECT_EQ(host->lastTranslation, QSizeF(50, 10));
    EXPECT_FALSE(host->blockState(a.id).isMoving);
    EXPECT_TRUE(project().selection().clipIDs.empty()) << "a drag is not a click";
}

TEST_F(ClipBlockGestures, DragMembersFollowTheOffsetAndStackAbove) {
    TimelineState s;
    EditClip a = movieClip(1, 2);
    s.mainClips = {a};
    setState(s);
    // The drag box carries an offset of 0.5 s for this clip while the project state stays as it
    // was. The frame moves from 100 to 100 + 0.5 * 100 = 150, and ending the drag puts it back at
    // 100 without an undo.
    host->dragBox().beginClipDrag(ClipDragSession{}, DragOffsets{{a.id}, 0.5, true});
    TimelineItems list = items(row(TrackSlot::main(), 60));
    ClipBlock* block = this->block(list, a.id);
    EXPECT_DOUBLE_EQ(block->frame().left(), 150);
    EXPECT_EQ(block->stackOrder(), 10);
    host->dragBox().endClipDrag();
    list = items(row(TrackSlot::main(), 60));
    EXPECT_DOUBLE_EQ(this->block(list, a.id)->frame().left(), 100);
    EXPECT_EQ(this->block(list, a.id)->stackOrder(), 0);
}
