// The transition mask on a seam of the main track, built by the row builder, painted into an
// image and driven by press, move and release as the timeline view drives it.
#include "Tavlen/editor/blocks/TransitionMaskView.h"
#include "Tavlen/tests/editor/blocks/TransitionSeamFixture.h"

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

class TransitionMask : public TransitionSeamFixture {
protected:
    void SetUp() override {
        EditClip a = plainClip(0, 10), b = plainClip(10, 10);
        a.transitionAfter = ClipTransition::crossFade;
        a.transitionDuration = 1;
        setMainClips({a, b});
        outgoing = a.id;
    }

    // The items of the main track row, 60 points tall from y = 2, over the first 30 s.
    TimelineItems rowItems(bool hidden = false) {
        TimelineRowRange range;
        range.row.spec.slot = TrackSlot::main();
        range.row.spec.height = 60;
        range.row.spec.isHidden = hidden;
        range.row.minY = 2;
        range.row.midY = 32;
        range.row.maxY = 62;
        range.contentWidth = 3000;
        range.t0 = 0;
        range.t1 = 30;
        TimelineItems items;
        appendTransitionItems(host, range, items);
        return items;
    }
    TransitionMaskView* mask(TimelineItems& items) {
        return items.empty() ? nullptr : dynamic_cast<TransitionMaskView*>(items.front().get());
    }
    double storedLength() { return host.project().state().mainClips[0].transitionDuration; }

    // Drags from `from` by `dx` points in a few steps, as the pointer moves.
    void drag(TimelineItems& items, QPointF from, double dx) {
        TimelineCanvasItem* item = BlockTestHost::itemAt(items, from);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->press(BlockTestHost::pointer(from)));
        for (int step = 1; step <= 5; ++step) item->move(BlockTestHost::pointer(from + QPointF(dx * step / 5, 0)));
        item->release(BlockTestHost::pointer(from + QPointF(dx, 0)));
    }

    platform::Uuid outgoing;
};

}  // namespace

TEST_F(TransitionMask, SitsCentredOnTheCutAndPaintsItsEdges) {
    TimelineItems items = rowItems();
    ASSERT_EQ(items.size(), 1u);
    TransitionMaskView* m = mask(items);
    ASSERT_NE(m, nullptr);
    // 1 s at 100 pps, centred on the cut at 1000, inset 5 in the 60-point row.
    EXPECT_EQ(m->body(), QRectF(950, 7, 100, 50));
    EXPECT_EQ(m->stackOrder(), 6);
    const QImage image = host.paint(items, QRectF(900, 0, 200, 64));
    // The handles are white bars at both edges; the body darkens the grey behind it.
    EXPECT_GT(qGray(image.pixel(51, 32)), 200);
    EXPECT_GT(qGray(image.pixel(148, 32)), 200);
    EXPECT_LT(qGray(image.pixel(70, 20)), 30);
    EXPECT_EQ(qGray(image.pixel(20, 32)), 30);  // outside: untouched
    // The handles' reach: 5 points beyond the body on every side takes the pointer.
    EXPECT_TRUE(m->contains(QPointF(946, 32)));
    EXPECT_TRUE(m->contains(QPointF(950, 3)));
    EXPECT_FALSE(m->contains(QPointF(1000, 3)));  // the body itself does not grow
    EXPECT_EQ(m->cursor(BlockTestHost::pointer(QPointF(1049, 32))), Qt::SplitHCursor);
    EXPECT_EQ(m->cursor(BlockTestHost::pointer(QPointF(1000, 32))), Qt::ArrowCursor);
    EXPECT_EQ(m->toolTip(BlockTestHost::pointer(QPointF(1000, 32))),
              QString::fromUtf8("Cross dissolve · 1.0s — drag either edge to change the length"));
}

TEST_F(TransitionMask, NothingOnAHiddenTrackOrWithoutARange) {
    EXPECT_TRUE(rowItems(true).empty());
    TimelineState s = host.project().state();
    s.mainClips.edit(1).timelineStart = 10.5;  // a gap
    host.project().setState(s);
    EXPECT_TRUE(rowItems().empty());
    // A seam index beyond the main track shows nothing.
    EXPECT_FALSE(TransitionMaskView(host, 5, 2, 60, 100).shows());
}

TEST_F(TransitionMask, EdgeDragIsOneUndoStep) {
    ASSERT_FALSE(host.project().canUndo());
    {
        TimelineItems items = rowItems();
        // Trailing edge 10 points right at 100 pps between touching clips: +0.2 s.
        drag(items, QPointF(1049, 32), 10);
    }
    EXPECT_NEAR(storedLength(), 1.2, 1e-9);
    EXPECT_FALSE(host.project().isInLiveEdit());
    EXPECT_FALSE(host.blockState(outgoing).dragStartDuration);
    {
        TimelineItems items = rowItems();
        // The mask grew to 1.2 s; its leading edge dragged 10 points right: −0.2 s.
        drag(items, QPointF(941, 32), 10);
    }
    EXPECT_NEAR(storedLength(), 1.0, 1e-9);
    host.project().undo();
    EXPECT_NEAR(storedLength(), 1.2, 1e-9);
    host.project().undo();
    EXPECT_NEAR(storedLength(), 1.0, 1e-9);
    EXPECT_FALSE(host.project().canUndo());
}

TEST_F(TransitionMask, EdgeDragKeepsWithinTheSeamsLimits) {
    struct Case {
        const char* what;
        double dx;
        double want;
    } cases[] = {{"far out: the 2 s maximum", 400, 2}, {"far in: 0.1 s", -400, 0.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimelineItems items = rowItems();
        drag(items, QPointF(1049, 32), c.dx);
        EXPECT_NEAR(storedLength(), c.want, 1e-9);
        host.project().undo();
    }
}

TEST_F(TransitionMask, ClickSelectsTheSeamAndSeeksIntoIt) {
    TimelineItems items = rowItems();
    TimelineCanvasItem* item = BlockTestHost::itemAt(items, QPointF(1020, 32));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->press(BlockTestHost::pointer(QPointF(1020, 32))));
    item->release(BlockTestHost::pointer(QPointF(1020, 32)));
    EXPECT_EQ(host.project().selection().transitionSeamID, outgoing);
    EXPECT_NEAR(host.clock().time(), 10.2, 1e-6);
    EXPECT_FALSE(host.project().canUndo());
}

TEST_F(TransitionMask, RemoveKeepsTheStoredLength) {
    TimelineItems items = rowItems();
    mask(items)->removeTransition();
    EXPECT_EQ(host.project().state().mainClips[0].transitionAfter, ClipTransition::none);
    EXPECT_NEAR(storedLength(), 1, 1e-9);
    EXPECT_TRUE(rowItems().empty());
    host.project().undo();
    EXPECT_EQ(host.project().state().mainClips[0].transitionAfter, ClipTransition::crossFade);
}

TEST_F(TransitionMask, DropOutlineDrawsOverTheMasks) {
    host.drop = TransitionDropPreview{0, 0.5, 975, 50};
    TimelineItems items = rowItems();
    ASSERT_EQ(items.size(), 2u);
    TimelineCanvasItem* outline = items.back().get();
    EXPECT_EQ(outline->stackOrder(), 7);
    EXPECT_EQ(outline->frame(), QRectF(975, 7, 50, 50));
    EXPECT_FALSE(outline->contains(QPointF(1000, 32)));  // never takes the pointer
    // The pointer over the outline still reaches the mask below it.
    EXPECT_EQ(BlockTestHost::itemAt(items, QPointF(1000, 32)), items.front().get());
}
