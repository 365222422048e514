// The track header column driven as a person drives it: dragging a lane header reorders the
// lanes in one undo step, dragging a header's lower edge stores the row's height without one,
// a fader drag sets the track volume, a tap selects the row, and the headers follow the scroll.

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/timelineview/TimelineHeaderColumn.h"
#include "Tavlen/editor/timelineview/TimelineHeaderRow.h"
#include "Tavlen/editor/timelineview/TimelineRowHeightHandle.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/audio/FaderScale.h"
#include "Tavlen/media/audio/TrackFaderView.h"
#include "Tavlen/media/audio/TrackMeterBars.h"
#include "Tavlen/tests/editor/QtTestApp.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tavlen {
namespace {

// Builds a small project, shows a live header column for it in a window and sends it mouse events,
// then checks the project's state, its undo steps and the headers' places and pixels. The fixture
// supplies one main clip, one audio lane and as many overlay lanes as overlayLanes() says. A row
// is named by a string id made from its lane's id, and the column turns that id into the header or
// height strip to press. Column and tests work on the same project and TimelineInteraction, so
// what one side changes the other side sees.
EditClip clipAt(double start, double length) {
    EditClip c;
    c.sourceURL = "file:///media/a.mov";
    c.timelineStart = start;
    c.sourceDuration = length;
    return c;
}

// The shared setup for the column tests. Members are destroyed in reverse order, so window, and
// with it the column, would go before state and project even without TearDown.
class HeaderColumnTest : public ::testing::Test {
protected:
    // The application object must exist before the window, since Qt allows no QWidget without one.
    // The wait for exposure comes last because the tests send mouse events to the widgets and read
    // their places, which needs a window that is really on the screen.
    void SetUp() override {
        testing::app();
        project = std::make_unique<VideoEditProject>();
        TimelineState s;
        s.mainClips.push_back(clipAt(0, 4));
        // Lane i starts at second i, so with two lanes the clips cover 0 to 2 and 1 to 3. The last
        // lane pushed is the one drawn on top.
        for (int i = 0; i < overlayLanes(); ++i) {
            EditLane lane;
            lane.clips.push_back(clipAt(i, 2));
            s.overlayTracks.push_back(lane);
        }
        EditLane audio;
        audio.clips.push_back(clipAt(0, 3));
        s.audioTracks.push_back(audio);
        project->setState(s);
        state.viewportHeight = 400;
        window = std::make_unique<QWidget>();
        window->resize(TimelineHeaderColumn::kWidth, 400);
        column = new TimelineHeaderColumn(*project, state, window.get());
        column->setGeometry(0, 0, TimelineHeaderColumn::kWidth, 400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // The window goes first because it owns the column, and the column was given the project
        // by reference. The other way round, the column would for a moment outlive the project it
        // works on. The column pointer is stale from here on.
        window.reset();
        project.reset();
    }
    // SetUp calls this, not the constructor, so an override in a derived fixture takes effect
    // before the project is filled.
    virtual int overlayLanes() const { return 2; }

    // The index is looked up in the present state on every call. After a reorder the same index
    // therefore gives the id of another lane, which matters when a test compares rows before and
    // after a drop.
    std::string overlayRow(int lane) const { return "overlay-" + project->state().overlayTracks[lane].id.toString(); }
    std::string audioRow(int lane) const { return "audio-" + project->state().audioTracks[lane].id.toString(); }

    // Presses at `local` of `w`, moves in `steps` to `delta` further on the screen, and releases
    // there; the widget may move under the pointer meanwhile.
    static void drag(QWidget* w, QPoint local, QPoint delta, int steps = 6,
                     Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // The start is kept in global coordinates because a dragged header or a height strip moves
        // with the drag, which changes what a local point means. Each later position is mapped
        // back into the widget just before it is sent, so the pointer's travel on the screen adds
        // up to delta.
        const QPoint start = w->mapToGlobal(local);
        QTest::mousePress(w, Qt::LeftButton, mods, local);
        for (int i = 1; i <= steps; ++i) {
            // Multiplying before dividing keeps one step's rounding out of the next and makes the
            // last step land on delta itself. A delta of -34 in 6 steps gives -6, -11, -17, -23,
            // -28 and -34.
            const QPoint g = start + delta * i / steps;
            QTest::mouseMove(w, w->mapFromGlobal(g));
        }
        QTest::mouseRelease(w, Qt::LeftButton, mods, w->mapFromGlobal(start + delta));
    }

    std::unique_ptr<VideoEditProject> project;
    // The column is built on this very object, so a test scrolls the headers by setting the offset
    // here, with no call to the column.
    TimelineInteraction state;
    std::unique_ptr<QWidget> window;
    // Owned by window as its Qt parent; the fixture never deletes it.
    TimelineHeaderColumn* column = nullptr;
};

TEST_F(HeaderColumnTest, DraggingALaneHeaderDownOnePlaceMovesTheLaneInOneUndoStep) {
    // The ids are noted before the drag, since the drop swaps the lanes and overlayRow() would
    // then give the other lane for the same index.
    const platform::Uuid low = project->state().overlayTracks[0].id, high = project->state().overlayTracks[1].id;
    TimelineHeaderRow* top = column->header(overlayRow(1));  // the last lane stands on top
    ASSERT_TRUE(top);
    ASSERT_TRUE(top->lane());
    EXPECT_EQ(top->cursor().shape(), Qt::OpenHandCursor);
    QSignalSpy reorders(column, &TimelineHeaderColumn::reorderChanged);

    // Past the centre of the row below.
    const QPoint start = top->mapToGlobal(QPoint(10, top->height() / 2));
    // The press, moves and release are sent one by one here, not through drag(), so that the
    // column can be examined while the button is still down.
    QTest::mousePress(top, Qt::LeftButton, Qt::NoModifier, QPoint(10, top->height() / 2));
    for (int dy = 10; dy <= 40; dy += 10) QTest::mouseMove(top, top->mapFromGlobal(start + QPoint(0, dy)));
    EXPECT_DOUBLE_EQ(column->rowOffset(overlayRow(1)), 40) << "the dragged header follows the pointer";
    EXPECT_EQ(column->headerTop(overlayRow(1)), 33 + 40);
    // The pointer ends 60 points below its start, one more than the lane can travel within its
    // group, so the offset checked below is 59 and not 60.
    for (int dy = 50; dy <= 60; dy += 10) QTest::mouseMove(top, top->mapFromGlobal(start + QPoint(0, dy)));
    EXPECT_EQ(column->reorderingRowID(), overlayRow(1));
    // It follows the pointer, kept within its group: 54 + 5 points down is the lower lane's place.
    EXPECT_DOUBLE_EQ(column->rowOffset(overlayRow(1)), 59);
    EXPECT_EQ(top->cursor().shape(), Qt::ClosedHandCursor);
    EXPECT_DOUBLE_EQ(column->rowOffset("main"), 0) << "rows outside the group stay";
    // The lane below glides up to make room.
    QTRY_COMPARE_WITH_TIMEOUT(column->rowOffset(overlayRow(0)), -59.0, 5000);
    EXPECT_GT(reorders.count(), 0);
    EXPECT_FALSE(project->canUndo()) << "nothing changes while the drag runs";
    QTest::mouseRelease(top, Qt::LeftButton, Qt::NoModifier, top->mapFromGlobal(start + QPoint(0, 60)));

    EXPECT_FALSE(column->reorderingRowID());
    // The order has changed by now, so overlayRow(0) names the lane that was dragged. Its offset
    // must be back at 0, or the header would stand away from its new place.
    EXPECT_DOUBLE_EQ(column->rowOffset(overlayRow(0)), 0);
    ASSERT_EQ(project->state().overlayTracks.size(), 2u);
    EXPECT_EQ(project->state().overlayTracks[0].id, high);
    EXPECT_EQ(project->state().overlayTracks[1].id, low);
    ASSERT_TRUE(project->canUndo());
    EXPECT_EQ(project->undoActionName(), "Edit Timeline");
    // A single undo has to restore the order and leave nothing more to undo; a step recorded for
    // every mouse move would fail the second check.
    project->undo();
    EXPECT_FALSE(project->canUndo()) << "one undo step";
    EXPECT_EQ(project->state().overlayTracks[0].id, low);
    // The headers follow the restored order: the lane on top again stands first.
    EXPECT_LT(column->headerTop(overlayRow(1)), column->headerTop(overlayRow(0)));
}

// The column recognises a drag, but the order at its end equals the order at its start, so the
// project gets no edit and no undo step.
TEST_F(HeaderColumnTest, ALaneDragEndingWhereItBeganAddsNoStep) {
    TimelineHeaderRow* top = column->header(overlayRow(1));
    ASSERT_TRUE(top);
    const platform::Uuid first = project->state().overlayTracks[0].id;
    drag(top, QPoint(10, 20), QPoint(0, 20));  // centre 47 + 20 stays above the next row's 86
    EXPECT_FALSE(project->canUndo());
    EXPECT_EQ(project->state().overlayTracks[0].id, first);
    // The main track never drags.
    TimelineHeaderRow* main = column->header("main");
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->lane());
    // Going up 80 points would carry a draggable header well into the overlay rows, so the missing
    // reorder comes from the row's kind and not from too short a move.
    drag(main, QPoint(10, 20), QPoint(0, -80));
    EXPECT_FALSE(column->reorderingRowID());
    EXPECT_FALSE(project->canUndo());
}

// The same fixture with one overlay lane, which leaves nothing in its group to change places with.
class SingleLaneHeaderTest : public HeaderColumnTest {
protected:
    int overlayLanes() const override { return 1; }
};

TEST_F(SingleLaneHeaderTest, ASingleLaneOffersNoReorder) {
    TimelineHeaderRow* lane = column->header(overlayRow(0));
    ASSERT_TRUE(lane);
    EXPECT_FALSE(lane->lane());
    EXPECT_NE(lane->cursor().shape(), Qt::OpenHandCursor);
    // The 90 points are longer than the 60 that reorder two lanes, so a drag that was merely too
    // short cannot explain the result.
    drag(lane, QPoint(10, 20), QPoint(0, 90));
    EXPECT_FALSE(column->reorderingRowID());
    EXPECT_FALSE(project->canUndo());
}

TEST_F(HeaderColumnTest, DraggingARowsLowerEdgeStoresItsHeightWithoutAnUndoStep) {
    TimelineRowHeightHandle* strip = column->resizeHandle("main");
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->cursor().shape(), Qt::SizeVerCursor);
    EXPECT_EQ(strip->kind(), TrackRowKind::video);
    // The strip reaches from 5 points above the header's bottom to 3 below it.
    TimelineHeaderRow* main = column->header("main");
    // QRect::bottom() is top + height - 1, so the 1 is added to reach the true lower edge before
    // going 5 points up. Those 5 points and the 3 below the edge make the height of 8.
    EXPECT_EQ(strip->geometry().top(), main->geometry().bottom() + 1 - 5);
    EXPECT_EQ(strip->height(), 8);
    const double before = main->height();

    // The press lands in the middle of the 8-point strip. The strip sinks as the row grows, and
    // drag() allows for that, so the row gains exactly 30 points.
    drag(strip, QPoint(20, 4), QPoint(0, 30));
    ASSERT_TRUE(project->rowHeights().main);
    EXPECT_DOUBLE_EQ(*project->rowHeights().main, before + 30);
    // A row height is part of what gets saved, as the unsaved mark shows, but it is not an edit of
    // the timeline and so stays out of undo.
    EXPECT_FALSE(project->canUndo());
    EXPECT_TRUE(project->hasUnsavedChanges());
    EXPECT_FALSE(column->resizeBase()) << "the drag's base goes when it ends";
    EXPECT_EQ(main->height(), static_cast<int>(before + 30)) << "the header follows the stored height";

    // Down 40 to the limit and back up ends exactly where it began.
    project->setRowHeight(180, std::nullopt, TrackRowKind::video);
    const QPoint g = strip->mapToGlobal(QPoint(20, 4));
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(20, 4));
    QTest::mouseMove(strip, strip->mapFromGlobal(g + QPoint(0, 20)));
    QTest::mouseMove(strip, strip->mapFromGlobal(g + QPoint(0, 40)));
    EXPECT_DOUBLE_EQ(*project->rowHeights().main, 200);
    ASSERT_TRUE(column->resizeBase());
    EXPECT_DOUBLE_EQ(column->resizeBase()->base, 180);
    // The height is worked out from the base of 180 and the whole travel, not from the last
    // height: 180 + 10 = 190. Adding up the moves after the stop at 200 would give 200 - 30 = 170
    // and lose the place under the pointer.
    QTest::mouseMove(strip, strip->mapFromGlobal(g + QPoint(0, 10)));
    EXPECT_DOUBLE_EQ(*project->rowHeights().main, 190);
    QTest::mouseMove(strip, strip->mapFromGlobal(g));
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, strip->mapFromGlobal(g));
    EXPECT_DOUBLE_EQ(*project->rowHeights().main, 180);
    EXPECT_FALSE(project->canUndo());
}

TEST_F(HeaderColumnTest, ResizeLimitsAndSmallMovesByKind) {
    // Each case pulls far past a limit, so the stored value is the limit itself whatever height
    // the row started with. The lowest height depends on the kind of lane: 20 for audio, 28 for
    // overlay.
    struct Case {
        const char* name;
        std::string row;
        int dy;
        double expected;
    } cases[] = {
        {"audio lane up past its height stops at 20", audioRow(0), -100, 20},
        {"overlay lane up stops at 28", overlayRow(0), -100, 28},
        {"overlay lane down stops at 200", overlayRow(1), 400, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineRowHeightHandle* strip = column->resizeHandle(c.row);
        ASSERT_TRUE(strip);
        ASSERT_TRUE(strip->key().lane);
        drag(strip, QPoint(20, 4), QPoint(0, c.dy));
        ASSERT_TRUE(project->rowHeights().lanes.contains(*strip->key().lane));
        EXPECT_DOUBLE_EQ(project->rowHeights().lanes.at(*strip->key().lane), c.expected);
    }
    // A move of less than 2 points stores nothing.
    const TimelineRowHeights before = project->rowHeights();
    // One step makes a single move of 1 point, below the threshold of 2. The heights stored by the
    // cases above must come through unchanged.
    drag(column->resizeHandle("main"), QPoint(20, 4), QPoint(0, 1), 1);
    EXPECT_EQ(project->rowHeights(), before);
    EXPECT_FALSE(project->canUndo());
    // Rows without a stored height have no strip.
    EXPECT_FALSE(column->resizeHandle("ruler"));
}

TEST_F(HeaderColumnTest, DraggingATrackFaderSetsTheTrackVolumeInOneStep) {
    TimelineHeaderRow* lane = column->header(overlayRow(0));
    ASSERT_TRUE(lane && lane->fader());
    TrackFaderView* fader = lane->fader();
    EXPECT_EQ(fader->width(), 78);
    EXPECT_EQ(fader->height(), 14);
    // The press has to land on the knob, which stands at the 0 position while the track's volume
    // is still 1.
    const int knob = static_cast<int>(FaderScale::position(0, fader->width()));
    drag(fader, QPoint(knob, 7), QPoint(-34, 0));
    // The knob travels over the width less 10, here 78 - 10 = 68 points, so -34 is half of the
    // travel and lowers the level by half of rangeDB. The drag makes six moves, yet a single undo
    // must take it all back.
    const double expected = FaderScale::gain(FaderScale::rangeDB * (-34.0 / (fader->width() - 10.0)));
    EXPECT_NEAR(project->state().overlayTracks[0].volume, expected, 1e-9);
    EXPECT_LT(project->state().overlayTracks[0].volume, 0.5);
    EXPECT_DOUBLE_EQ(project->state().overlayTracks[1].volume, 1) << "only that lane";
    EXPECT_DOUBLE_EQ(fader->value(), project->state().overlayTracks[0].volume) << "the knob follows the state";
    ASSERT_TRUE(project->canUndo());
    project->undo();
    EXPECT_FALSE(project->canUndo());

    // The ruler's header carries the master fader.
    TimelineHeaderRow* ruler = column->header("ruler");
    ASSERT_TRUE(ruler && ruler->fader());
    drag(ruler->fader(), QPoint(knob, 7), QPoint(-20, 0));
    EXPECT_LT(project->state().masterVolume, 1);
}

// A repaint of part of a header (while playing, a meter's thin band) draws there exactly what a
// whole repaint draws: a strip or icon the part reaches, by as little as a pixel, is drawn.
TEST_F(HeaderColumnTest, APartialRepaintDrawsWhatAWholeOneDrawsThere) {
    for (const std::string& id : {std::string("ruler"), std::string("main"), overlayRow(0), audioRow(0)}) {
        SCOPED_TRACE(id);
        TimelineHeaderRow* row = column->header(id);
        ASSERT_TRUE(row);
        // Renders just the given part into an image of the same size, with the part's top left
        // corner at the image's origin. The empty flags leave out the window background and the
        // child widgets, so only the row's own drawing is compared.
        const auto paint = [row](const QRect& part) {
            QImage image(part.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            row->render(&image, QPoint(), QRegion(part), QWidget::RenderFlags());
            return image;
        };
        const QImage whole = paint(row->rect());
        std::vector<QRect> parts;
        // One-pixel columns and then one-pixel rows cut through every strip and icon at every
        // place, including its outermost pixel, where a wrong overlap test would skip it.
        for (int x = 0; x < row->width(); ++x) parts.emplace_back(x, 0, 1, row->height());
        for (int y = 0; y < row->height(); ++y) parts.emplace_back(0, y, row->width(), 1);
        // The meter's rectangle is mapped into the row's coordinates, because the bars lie inside
        // the fader and their own origin is not the row's.
        if (TrackFaderView* fader = row->fader())
            if (TrackMeterBars* bars = fader->meterBars())
                parts.emplace_back(bars->mapTo(row, QPoint(0, 0)), bars->size());
        for (const QRect& part : parts) EXPECT_EQ(paint(part), whole.copy(part)) << part.x() << "," << part.y();
    }
}

TEST_F(HeaderColumnTest, EyeAndTapSelection) {
    TimelineHeaderRow* lane = column->header(overlayRow(0));
    ASSERT_TRUE(lane && lane->eye());
    QTest::mouseClick(lane, Qt::LeftButton, Qt::NoModifier, QPoint(12, 20));
    EXPECT_EQ(project->selection().clipIDs.size(), 1u) << "a tap selects the lane's clips";
    QTest::mouseClick(column->header("main"), Qt::LeftButton, Qt::ShiftModifier, QPoint(12, 20));
    EXPECT_EQ(project->selection().clipIDs.size(), 2u) << "Shift extends";
    QTest::mouseClick(column->header("main"), Qt::LeftButton, Qt::ControlModifier, QPoint(12, 20));
    EXPECT_EQ(project->selection().clipIDs.size(), 1u) << "Ctrl in place of Command takes them off again";
    // The selection is emptied first, so the check after the ruler's tap shows that the tap itself
    // adds no clip.
    project->clearSelection();
    QTest::mouseClick(column->header("ruler"), Qt::LeftButton, Qt::NoModifier, QPoint(12, 13));
    EXPECT_TRUE(project->selection().clipIDs.empty());

    QTest::mouseClick(lane->eye(), Qt::LeftButton);
    EXPECT_TRUE(project->state().overlayTracks[0].isHidden);
    EXPECT_TRUE(lane->eye()->rowHidden());
    QTest::mouseClick(column->header(overlayRow(0)), Qt::LeftButton, Qt::NoModifier, QPoint(12, 20));
    EXPECT_TRUE(project->selection().clipIDs.empty()) << "a hidden lane selects nothing";
}

// A hidden row's icon is drawn in the fainter, tertiary ink: in every theme it stands out less
// from the column's ground than a shown row's, while it still shows as a mark.
TEST_F(HeaderColumnTest, AHiddenRowsIconIsFainterInEveryTheme) {
    // The theme store is shared by the whole process, so the theme found here is put back at the
    // end for the tests that follow.
    const AppTheme previous = AppThemeStore::shared().theme();
    // The icon's strongest pixel against the ground: where the glyph is solid, its ink.
    const auto iconContrast = [this](AppTheme theme) {
        TimelineHeaderRow* row = column->header("main");
        const QColor ground = AppThemes::windowBackground(theme);
        QImage image(row->size(), QImage::Format_ARGB32);
        image.fill(ground);
        row->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        // A contrast ratio of 1 means equal colours, so an icon that is not drawn at all gives 1
        // and fails both lower bounds.
        double most = 1;
        // The icon's rectangle can have fractional edges. It is widened to whole pixels and then
        // cut to the image, which keeps pixelColor() within range.
        const QRect icon = row->iconRect().toAlignedRect() & image.rect();
        for (int y = icon.top(); y <= icon.bottom(); ++y)
            for (int x = icon.left(); x <= icon.right(); ++x)
                most = std::max(most, AppThemes::contrastRatio(image.pixelColor(x, y), ground));
        return most;
    };
    for (const AppTheme theme : {AppTheme::classic, AppTheme::forest}) {
        SCOPED_TRACE(std::string(AppThemes::rawValue(theme)));
        AppThemeStore::shared().setThemeValue(theme);
        const double shown = iconContrast(theme);
        // The eye is clicked once to hide the row and once more to show it, so each theme starts
        // with a shown row.
        QTest::mouseClick(column->header("main")->eye(), Qt::LeftButton);
        ASSERT_TRUE(project->state().mainHidden);
        const double hidden = iconContrast(theme);
        QTest::mouseClick(column->header("main")->eye(), Qt::LeftButton);
        ASSERT_FALSE(project->state().mainHidden);
        EXPECT_GE(shown, AppThemes::kTextContrast) << "the secondary ink reads as text does";
        EXPECT_GE(hidden, 2.5) << "a hidden row's icon still shows";
        // The gap must be more than 1.5: against a shown contrast of 5, a hidden icon has to lie
        // between 2.5 and just under 3.5.
        EXPECT_LT(hidden, shown - 1.5) << "hidden " << hidden << " against shown " << shown;
    }
    AppThemeStore::shared().setThemeValue(previous);
}

TEST_F(HeaderColumnTest, HeadersFollowTheScrollAndTheGapWhileTheRulerStays) {
    const double main = column->headerTop("main");
    const double audio = column->headerTop(audioRow(0));
    EXPECT_DOUBLE_EQ(column->headerTop("ruler"), 2);
    EXPECT_DOUBLE_EQ(column->headerTop(overlayRow(1)), 33);
    state.scrollGeometry.setOffset(QPointF(0, 40));
    EXPECT_DOUBLE_EQ(column->headerTop("main"), main - 40);
    EXPECT_DOUBLE_EQ(column->headerTop("ruler"), 2);
    QWidget* mainHeader = column->header("main");
    // headerTop() is a computed figure; this checks that the widget itself has moved there too.
    EXPECT_EQ(mainHeader->mapTo(column, QPoint(0, 0)).y(), static_cast<int>(main - 40));
    // The gap opens above the named row and pushes it and the rows below down by 23 points, on top
    // of the scroll. The overlay rows above keep their distance of 59.
    column->setGapRowID("main");
    EXPECT_DOUBLE_EQ(column->headerTop("main"), main - 40 + 23);
    EXPECT_DOUBLE_EQ(column->headerTop(audioRow(0)), audio - 40 + 23);
    EXPECT_DOUBLE_EQ(column->headerTop(overlayRow(0)), column->headerTop(overlayRow(1)) + 59) << "rows above stay";
}

}  // namespace
}  // namespace tavlen
