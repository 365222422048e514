// Clip blocks glide to the start an edit gives their clip, on the timeline view's own clock
// handed a hand-moved time: no waiting and no wall clock.

#include "Tavlen/editor/blocks/ClipBlockMotion.h"
#include "Tavlen/editor/timelineview/TimelineCanvasArea.h"
#include "Tavlen/editor/timelineview/TimelineDragBox.h"
#include "Tavlen/editor/timelineview/VideoEditTimelineView.h"
#include "Tavlen/tests/editor/blocks/ClipBlockFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Public throughout: the table's cases act on it.
class ClipBlockGlide : public ::testing::Test, private ApplicationFirst {
public:
    void SetUp() override {
        a = movieClip(0, 2);
        b = movieClip(3, 2);
        TimelineState s;
        s.overlayTracks = {EditLane{}};
        s.overlayTracks.edit(0).clips = {a, b};
        project.setState(s);
        project.setPixelsPerSecond(100);
        view = std::make_unique<VideoEditTimelineView>(project, project.clock());
        view->resize(1200, 400);
        view->clipBlockMotion().setClock([this] { return now; });
    }

    // The clip's block as the view builds it for the whole content now.
    std::unique_ptr<ClipBlock> blockOf(const platform::Uuid& id) {
        std::vector<TimelineCanvasArea::Entry> all = view->scrollArea()->items(QRectF(0, 0, 3000, 1000));
        for (auto& e : all)
            if (auto* block = dynamic_cast<ClipBlock*>(e.item.get()); block && block->clip().id == id) {
                e.item.release();
                return std::unique_ptr<ClipBlock>(block);
            }
        return nullptr;
    }
    void moveClip(const platform::Uuid& id, double start) {
        project.mutate([&](TimelineState& s) { s.editableClip(id)->timelineStart = start; });
    }
    // The leading edge of `b` dragged right by `points`, the gesture left open.
    std::unique_ptr<ClipBlock> trimLeadingEdge(double points) {
        std::unique_ptr<ClipBlock> block = blockOf(b.id);
        const QPointF edge = block->handleRect(true).center();
        TimelinePointer p = BlockTestHost::pointer(edge);
        block->press(p);
        p.content += QPointF(points, 0);
        p.global += QPoint(static_cast<int>(points), 0);
        block->move(p);
        return block;
    }

    // Main-track clips a and b end to end, with the magnet on.
    void mainTrack() {
        TimelineState s;
        a.timelineStart = 0;
        b.timelineStart = 2;
        s.mainClips = {a, b};
        project.setState(s);
        project.setMagnetEnabled(true);
        now += 1;
        view->clipBlockMotion().tick();
    }
    // A body drag of clip `id` on the main track by `points`, dropped.
    void dropOnMainTrack(const platform::Uuid& id, double points) {
        double y = 0;
        for (const TimelineRowLayout& r : view->layout().layouts)
            if (r.spec.slot && r.spec.slot->kind == TrackSlot::Kind::main) y = r.midY;
        view->beginClipDrag(id, TrackSlot::main());
        view->itemDragChanged(QSizeF(points / 2, 0), QPointF(100 + points / 2, y));
        view->itemDragChanged(QSizeF(points, 0), QPointF(100 + points, y));
        view->itemDragEnded();
    }

    VideoEditProject project;
    std::unique_ptr<VideoEditTimelineView> view;
    double now = 100;
    EditClip a, b;
    std::unique_ptr<ClipBlock> held;  // a block whose gesture is still running
};

struct GlideCase {
    std::string name;
    // Runs the change at `now`; what came before it may move the clock.
    std::function<void(ClipBlockGlide&)> change;
    double from, to;  // the block's drawn x before and after, in points
    bool atOnce;
    int stack;  // the block's stacking while the change shows
};

void PrintTo(const GlideCase& c, std::ostream* os) { *os << c.name; }

class ClipBlockGlideCases : public ClipBlockGlide, public ::testing::WithParamInterface<GlideCase> {};

TEST_P(ClipBlockGlideCases, DrawnPlaceOverTime) {
    const GlideCase& c = GetParam();
    c.change(*this);
    const double half = c.from + (c.to - c.from) / 2;
    struct Sample {
        double after;
        double expected;  // NaN: strictly between, and past halfway (the curve eases out)
    };
    const double between = std::nan("");
    const std::vector<Sample> samples =
        c.atOnce ? std::vector<Sample>{{0, c.to}, {0.06, c.to}, {0.12, c.to}, {1, c.to}}
                 : std::vector<Sample>{{0, c.from}, {0.06, between}, {0.12, c.to}, {0.5, c.to}};
    const double start = now;
    for (const Sample& s : samples) {
        now = start + s.after;
        SCOPED_TRACE(c.name + " at " + std::to_string(s.after) + " s");
        const std::unique_ptr<ClipBlock> block = blockOf(b.id);
        ASSERT_NE(block, nullptr);
        const double x = block->drawnFrame().left();
        if (std::isnan(s.expected)) {
            EXPECT_GT(std::abs(x - c.from), std::abs(half - c.from));
            EXPECT_LT(std::abs(x - c.from), std::abs(c.to - c.from));
        } else {
            EXPECT_NEAR(x, s.expected, 1e-9);
        }
        EXPECT_EQ(block->stackOrder(), c.stack);
        // The pointer finds the clip where it is, wherever its block is drawn.
        const QRectF placed = block->frame();
        EXPECT_NEAR(placed.left(), c.to, 1e-9);
        EXPECT_TRUE(block->contains(placed.center()));
        const QRectF drawn = block->drawnFrame();
        const double y = placed.center().y();
        if (drawn.left() + 1 < placed.left()) {
            EXPECT_FALSE(block->contains(QPointF(drawn.left() + 1, y)));
        }
        if (drawn.right() - 1 > placed.right()) {
            EXPECT_FALSE(block->contains(QPointF(drawn.right() - 1, y)));
        }
    }
    // The repaints stop with the last glide; a change at once asks for none.
    EXPECT_EQ(view->clipBlockMotion().isTicking(), !c.atOnce);
    view->clipBlockMotion().tick();
    EXPECT_FALSE(view->clipBlockMotion().isTicking());
}

INSTANTIATE_TEST_SUITE_P(
    ClipBlockMotion, ClipBlockGlideCases,
    ::testing::Values(
        GlideCase{"an edit moving the clip", [](ClipBlockGlide& t) { t.moveClip(t.b.id, 5); }, 300, 500, false, 0},
        GlideCase{"an undo",
                  [](ClipBlockGlide& t) {
                      t.moveClip(t.b.id, 5);
                      t.now += 1;
                      t.view->clipBlockMotion().tick();
                      t.project.undo();
                  },
                  500, 300, false, 0},
        GlideCase{"a ripple delete of the clip before",
                  [](ClipBlockGlide& t) {
                      t.mainTrack();
                      t.project.selectClips({t.a.id});
                      t.project.deleteSelection();
                  },
                  200, 0, false, 0},
        GlideCase{"the neighbour of a drop that reorders the main track",
                  [](ClipBlockGlide& t) {
                      t.mainTrack();
                      t.dropOnMainTrack(t.a.id, 300);
                      ASSERT_EQ(t.project.state().mainClips[0].id, t.b.id);
                  },
                  200, 0, false, 0},
        GlideCase{"an edge drag",
                  [](ClipBlockGlide& t) {
                      std::unique_ptr<ClipBlock> block = t.trimLeadingEdge(50);
                      block->release(BlockTestHost::pointer(QPointF()));
                  },
                  300, 350, true, 0},
        GlideCase{"an edge drag still running",
                  [](ClipBlockGlide& t) { t.held = t.trimLeadingEdge(50); },
                  300, 350, true, 0},
        GlideCase{"a change while a drag carries the clip",
                  [](ClipBlockGlide& t) {
                      t.view->dragBox().beginClipDrag(ClipDragSession{}, DragOffsets{{t.b.id}, 0.5, true});
                      t.moveClip(t.b.id, 5);
                  },
                  350, 550, true, 10},
        GlideCase{"a change after the drag's offset cleared",
                  [](ClipBlockGlide& t) {
                      t.view->dragBox().beginClipDrag(ClipDragSession{}, DragOffsets{{t.b.id}, 0.5, true});
                      t.moveClip(t.b.id, 4);
                      t.view->dragBox().endClipDrag();
                      t.now += 1;
                      t.moveClip(t.b.id, 5);
                  },
                  400, 500, false, 0}),
    [](const ::testing::TestParamInfo<GlideCase>& info) {
        std::string name;
        for (char ch : info.param.name)
            if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
        return name;
    });

TEST(ClipBlockMotionCurve, EasesOutFromStartToEnd) {
    struct Point {
        double progress, least, most;
    };
    for (const Point& p : std::vector<Point>{{-1, 0, 0}, {0, 0, 0}, {0.25, 0.25, 0.45}, {0.5, 0.6, 0.75},
                                             {0.75, 0.8, 0.99}, {1, 1, 1}, {2, 1, 1}}) {
        SCOPED_TRACE(p.progress);
        const double v = ClipBlockMotion::eased(p.progress);
        EXPECT_GE(v, p.least - 1e-12);
        EXPECT_LE(v, p.most + 1e-12);
    }
}

}  // namespace
