// A look dropped on the timeline of the real editor window, through the view's own drag and
// drop events with the data a look card drags: where it lands (layer and start), that it is
// selected, one undo step, and that nothing of the drag is left afterwards.
#include "Tavlen/editor/looks/FilterDragSource.h"
#include "Tavlen/editor/timelineview/FilterDropDelegate.h"
#include "Tavlen/editor/timelineview/TimelineDragController.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include "Tavlen/tests/editor/timelineview/TimelineWindowDriver.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Sends hand-made drag enter, move and drop events to the timeline's viewport and compares the
// plan shown by the drag controller with the clip that ends up in the project. The dragged look
// travels in the shared slot FilterDrag::currentPreset() beside the mime data, so a test sets or
// empties that slot before it sends an event. The fixture supplies a 10 s main clip and one look
// that keeps layer 0 busy from 2 to 5 s. The project is declared before the window, so the window
// that works on it is destroyed first.
class LookDrop : public ::testing::Test {
protected:
    // At 100 points a second an x of 450 is 4.5 s, and a 3 s look centred there starts at 3 s.
    static constexpr double kPps = 100;

    void SetUp() override {
        ensureApplication();
        project.setVideoEngineLocator([] { return std::nullopt; });
        EditClip main;
        main.sourceURL = "file:///nowhere/main.mov";
        main.sourceDuration = 10;
        base.mainClips = {main};
        busy.preset = FilterPreset::tealOrange;
        busy.timelineStart = 2;
        busy.duration = 3;
        base.filters = {busy};
        project.setState(base);
        project.setPixelsPerSecond(kPps);
        // The case at x = 655 depends on this: without snapping its look would start at 5.05 s,
        // not 5.
        project.setSnappingEnabled(true);
        window = std::make_unique<EditorWindow>(project);
        ASSERT_NE(window->timeline, nullptr);
        ASSERT_TRUE(waitFor([&] { return window->viewport()->width() > 600; }));
    }
    // The slot outlives the fixture, so a look left by a test that stopped early would still be
    // there for the next one.
    void TearDown() override { FilterDrag::currentPreset().reset(); }

    // Middle of a row in the timeline's own coordinates, which inViewport() then maps to the
    // viewport. Without a layer it looks for the main track's row and passes over rows that carry
    // a filter layer. A missing row fails the test and gives 0.
    double rowMid(std::optional<int> filterLayer) const {
        for (const TimelineRowLayout& l : window->timeline->layout().layouts)
            if (filterLayer ? l.spec.filterLayer == filterLayer : l.spec.slot == TrackSlot::main() && !l.spec.filterLayer)
                return (l.minY + l.maxY) / 2;
        ADD_FAILURE() << "no such row";
        return 0;
    }

    VideoEditProject project;
    TimelineState base;
    FilterClip busy;
    std::unique_ptr<EditorWindow> window;
};

}  // namespace

TEST_F(LookDrop, ALookDroppedOnTheTimelineLandsWhereThePlanSays) {
    struct Case {
        const char* name;
        double x;
        std::optional<int> row;  // the filter layer's row, or the main track
        double start;
        int layer;
    };
    // Each start is x / 100 - 1.5, then clamped or snapped: 1000 gives 8.5, 0 gives -1.5 and so 0,
    // and 655 gives 5.05, which snaps to 5. A span overlapping 2 to 5 s cannot stay on layer 0, so
    // 3 to 6 s and 0 to 3 s go to layer 1.
    const Case cases[] = {
        {"centred on the pointer, over the main track: the lowest free layer", 450, std::nullopt, 3, 1},
        {"at the left edge: start 0, not -1.5", 0, std::nullopt, 0, 1},
        {"over the busy layer's row, where it is free", 1000, 0, 8.5, 0},
        {"snapped to the look's end: a span that touches it is free", 655, 0, 5, 0},
        {"over the busy layer's row, where it is busy: the next layer up", 450, 0, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one window, so each begins from the same clips, an empty history and no
        // selection; otherwise the counts and the selection checked below could come from the case
        // before.
        project.setState(base);
        project.removeAllUndoActions();
        project.selectFilter(std::nullopt, false);
        QCoreApplication::processEvents();
        const QPoint at = window->inViewport(QPointF(c.x, rowMid(c.row)));
        // The events only point at this data, so the test owns it until the last of them has been
        // delivered.
        std::unique_ptr<QMimeData> data(FilterDragSource::mimeData(FilterPreset::neon));
        FilterDrag::currentPreset() = FilterPreset::neon;  // as the card's drag sets it

        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(window->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(window->viewport(), &move);
        // Checked before the drop is sent, because the drop clears the plan.
        const auto& plan = window->timeline->dragController().filterDrop();
        ASSERT_TRUE(plan) << "no box over the timeline";
        EXPECT_NEAR(plan->start, c.start, 1e-9);
        EXPECT_EQ(plan->layer, c.layer);
        QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(window->viewport(), &drop);
        QCoreApplication::processEvents();

        ASSERT_EQ(project.state().filters.size(), 2u);
        const FilterClip& landed = project.state().filters[1];
        EXPECT_EQ(landed.preset, FilterPreset::neon);
        EXPECT_NEAR(landed.timelineStart, c.start, 1e-9);
        EXPECT_DOUBLE_EQ(landed.duration, 3);
        EXPECT_DOUBLE_EQ(landed.strength, 1);
        EXPECT_EQ(landed.layer, c.layer);
        EXPECT_EQ(project.state().filters[0], busy);
        EXPECT_EQ(project.selection().filterIDs, std::set<platform::Uuid>{landed.id});
        EXPECT_EQ(project.history().undoDepth(), 1u) << "one undo step";
        EXPECT_FALSE(FilterDrag::currentPreset()) << "the drop empties the slot";
        EXPECT_FALSE(window->timeline->dragController().filterDrop()) << "the box stays after the drop";
        project.undo();
        EXPECT_EQ(project.state().filters.size(), 1u);
    }
}

// Only a look a card is dragging lands: the type alone, from anywhere else, adds nothing.
TEST_F(LookDrop, TheLookTypeWithoutADraggedLookAddsNothing) {
    const QPoint at = window->inViewport(QPointF(450, rowMid(std::nullopt)));
    std::unique_ptr<QMimeData> data(FilterDragSource::mimeData(FilterPreset::neon));
    // The mime data still names the look type, so the empty slot is the one thing that sets this
    // drag apart from a card's.
    FilterDrag::currentPreset().reset();
    QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(window->viewport(), &move);
    EXPECT_FALSE(window->timeline->dragController().filterDrop());
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(window->viewport(), &drop);
    EXPECT_EQ(project.state().filters.size(), 1u);
    EXPECT_FALSE(project.canUndo());
}
