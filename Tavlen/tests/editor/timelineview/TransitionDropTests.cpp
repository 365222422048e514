// Transition cards dropped on a seam of the main track: the drop delegate the timeline's drop
// router calls, with a real project, and the drag record a card keeps while it is dragged.
#include "Tavlen/editor/timelineview/TransitionDragPayload.h"
#include "Tavlen/editor/timelineview/TransitionDropDelegate.h"
#include "Tavlen/editor/transitions/TransitionPickerGrid.h"
#include "Tavlen/tests/editor/blocks/TransitionSeamFixture.h"

#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

class TransitionDrop : public TransitionSeamFixture {
protected:
    void SetUp() override {
        setMainClips({plainClip(0, 10), plainClip(10, 10), plainClip(20, 10)});
        state.viewportWidth = 800;
        TransitionDragPayload::current.reset();
    }
    void TearDown() override { TransitionDragPayload::current.reset(); }

    TimelineInteraction state;
    TransitionDropDelegate delegate{host, state};
    std::unique_ptr<QMimeData> data{TransitionDragPayload::mimeData(ClipTransition::wipeUp)};
};

}  // namespace

TEST_F(TransitionDrop, TheDraggedDataNamesTheKind) {
    EXPECT_TRUE(TransitionDropDelegate::accepts(*data));
    EXPECT_EQ(data->data("com.tavlen.transition"), QByteArray("wipeUp"));
    QMimeData other;
    other.setText("wipeUp");
    EXPECT_FALSE(TransitionDropDelegate::accepts(other));
}

TEST_F(TransitionDrop, ACardDroppedOnASeamSetsTheTransitionAfterThatClip) {
    TransitionDragPayload::current = ClipTransition::pushLeft;
    delegate.entered(*data, QPointF(2010, 30));
    ASSERT_TRUE(state.transitionDrop);
    EXPECT_EQ(*state.transitionDrop, (TransitionDropPreview{1, 0.5, 1975, 50}));
    EXPECT_EQ(delegate.updated(*data, QPointF(2020, 30)), Qt::CopyAction);
    // The kind comes from the drag record, not from the dragged text.
    EXPECT_TRUE(delegate.performDrop(*data, QPointF(2020, 30)));
    EXPECT_EQ(mainClip(1).transitionAfter, ClipTransition::pushLeft);
    EXPECT_DOUBLE_EQ(mainClip(1).transitionDuration, 0.5);
    EXPECT_EQ(mainClip(0).transitionAfter, ClipTransition::none);
    EXPECT_FALSE(state.transitionDrop);
    EXPECT_FALSE(TransitionDragPayload::current);
    EXPECT_FALSE(state.autoScroller.isScrolling());
    // One undo step.
    host.project().undo();
    EXPECT_EQ(mainClip(1).transitionAfter, ClipTransition::none);
    EXPECT_FALSE(host.project().canUndo());
}

TEST_F(TransitionDrop, ADropOnAnExistingTransitionKeepsItsLength) {
    TimelineState s = host.project().state();
    s.mainClips.edit(0).transitionAfter = ClipTransition::crossFade;
    s.mainClips.edit(0).transitionDuration = 1.2;
    host.project().setState(s);
    TransitionDragPayload::current = ClipTransition::wipeLeft;
    delegate.entered(*data, QPointF(1000, 30));
    EXPECT_EQ(*state.transitionDrop, (TransitionDropPreview{0, 1.2, 940, 120}));
    EXPECT_TRUE(delegate.performDrop(*data, QPointF(1000, 30)));
    EXPECT_EQ(mainClip(0).transitionAfter, ClipTransition::wipeLeft);
    EXPECT_DOUBLE_EQ(mainClip(0).transitionDuration, 1.2);
}

TEST_F(TransitionDrop, NoKindOrNoSeamNearByCannotDrop) {
    // Items of the transition type without a recorded kind.
    delegate.entered(*data, QPointF(1000, 30));
    EXPECT_FALSE(state.transitionDrop);
    EXPECT_EQ(delegate.updated(*data, QPointF(1000, 30)), Qt::IgnoreAction);
    EXPECT_FALSE(delegate.performDrop(*data, QPointF(1000, 30)));
    // Far from every cut: no outline, a failed drop, and the record is gone afterwards.
    TransitionDragPayload::current = ClipTransition::crossFade;
    EXPECT_EQ(delegate.updated(*data, QPointF(1500, 30)), Qt::IgnoreAction);
    EXPECT_FALSE(state.transitionDrop);
    EXPECT_FALSE(delegate.performDrop(*data, QPointF(1500, 30)));
    EXPECT_FALSE(TransitionDragPayload::current);
    EXPECT_FALSE(host.project().canUndo());
    // A hidden main track takes no transition.
    TransitionDragPayload::current = ClipTransition::crossFade;
    delegate.setMainRow(std::nullopt);
    EXPECT_EQ(delegate.updated(*data, QPointF(1000, 30)), Qt::IgnoreAction);
}

TEST_F(TransitionDrop, LeavingClearsTheOutlineAndStopsScrolling) {
    TransitionDragPayload::current = ClipTransition::crossFade;
    delegate.updated(*data, QPointF(1000, 30));
    ASSERT_TRUE(state.transitionDrop);
    delegate.exited();
    EXPECT_FALSE(state.transitionDrop);
    EXPECT_FALSE(state.autoScroller.isScrolling());
    // The drag goes on elsewhere; its kind stays recorded.
    EXPECT_EQ(TransitionDragPayload::current, ClipTransition::crossFade);
}

TEST_F(TransitionDrop, OnlyAPerformedDropForgetsTheKind) {
    // A card's drag that nothing takes (cancelled, or let go outside any target) keeps its
    // kind; the next card's drag overwrites it.
    TransitionPickerGrid grid(false);
    TransitionCard* card = grid.card(ClipTransition::whiteFade);
    ASSERT_NE(card, nullptr);
    TransitionDragPayload::drag(card, ClipTransition::whiteFade);
    EXPECT_EQ(TransitionDragPayload::current, ClipTransition::whiteFade);
    TransitionDragPayload::drag(card, ClipTransition::pushUp);
    EXPECT_EQ(TransitionDragPayload::current, ClipTransition::pushUp);
    // A performed drop clears it, taken or not.
    EXPECT_FALSE(delegate.performDrop(*data, QPointF(1500, 30)));
    EXPECT_FALSE(TransitionDragPayload::current);
}
