// Every kind of timeline item in the editor's real timeline view: drawn at a short and a tall
// row height, selected, moved and trimmed by the mouse, each gesture one undo step, and its help
// shown at once under the pointer.
#include "Tavlen/editor/blocks/MarkerStrip.h"
#include "Tavlen/editor/blocks/OverlayItemBlock.h"
#include "Tavlen/editor/blocks/SubtitleCueBlock.h"
#include "Tavlen/editor/blocks/TransitionMaskView.h"
#include "Tavlen/editor/blocks/VolumeCurveOverlay.h"

#include "TimelineEndToEndFixture.h"
#include "Tavlen/media/tooltips/InstantTooltipController.h"
#include "Tavlen/media/tooltips/TooltipContent.h"

#include <QCursor>
#include <QLabel>

#include <cmath>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Where an item kind is in the state and on screen.
struct ItemKind {
    const char* name;
    platform::Uuid TimelineEndToEnd::*id;
    // Start and length in the state.
    std::function<std::pair<double, double>(const TimelineState&, const platform::Uuid&)> span;
    std::function<bool(const VideoEditProject&, const platform::Uuid&)> selected;
};

std::pair<double, double> clipSpan(const TimelineState& s, const platform::Uuid& id) {
    const EditClip* c = s.clip(id);
    return c ? std::pair{c->timelineStart, c->timelineDuration()} : std::pair{-1.0, -1.0};
}
template <class T>
std::pair<double, double> spanIn(const std::vector<T>& list, const platform::Uuid& id) {
    for (const T& item : list)
        if (item.id == id) return {item.timelineStart, item.duration};
    return {-1, -1};
}
const ItemKind kKinds[] = {
    {"clip", &TimelineEndToEnd::overlayID, clipSpan,
     [](const VideoEditProject& p, const platform::Uuid& id) { return p.selection().clipIDs.count(id) > 0; }},
    {"look", &TimelineEndToEnd::lookID,
     [](const TimelineState& s, const platform::Uuid& id) { return spanIn(s.filters, id); },
     [](const VideoEditProject& p, const platform::Uuid& id) { return p.selection().filterIDs.count(id) > 0; }},
    {"shape", &TimelineEndToEnd::circleID,
     [](const TimelineState& s, const platform::Uuid& id) { return spanIn(s.shapes, id); },
     [](const VideoEditProject& p, const platform::Uuid& id) { return p.selection().shapeIDs.count(id) > 0; }},
    {"text", &TimelineEndToEnd::textID,
     [](const TimelineState& s, const platform::Uuid& id) { return spanIn(s.textOverlays, id); },
     [](const VideoEditProject& p, const platform::Uuid& id) { return p.selection().textIDs.count(id) > 0; }},
    {"rolling number", &TimelineEndToEnd::rollingID,
     [](const TimelineState& s, const platform::Uuid& id) { return spanIn(s.textOverlays, id); },
     [](const VideoEditProject& p, const platform::Uuid& id) { return p.selection().textIDs.count(id) > 0; }},
};

class TimelineItemsEndToEnd : public TimelineEndToEnd {
protected:
    // The block of an item of any kind, with its trim handles (empty when it shows none).
    struct Seen {
        QRectF frame, leading, trailing;
    };
    std::optional<Seen> seen(const platform::Uuid& id) {
        std::optional<Seen> out;
        withItem<ClipBlock>([&](const ClipBlock& b) { return b.clip().id == id; },
                            [&](ClipBlock& b) { out = Seen{b.frame(), b.handleRect(true), b.handleRect(false)}; });
        if (!out)
            withItem<OverlayItemBlock>([&](const OverlayItemBlock& b) { return b.model().id == id; },
                                       [&](OverlayItemBlock& b) {
                                           out = Seen{b.frame(), b.handleRect(true), b.handleRect(false)};
                                       });
        if (!out)
            withItem<SubtitleCueBlock>([&](const SubtitleCueBlock& b) { return b.model().cue.id == id; },
                                       [&](SubtitleCueBlock& b) {
                                           out = Seen{b.frame(), b.handleRect(true), b.handleRect(false)};
                                       });
        return out;
    }
    // A point of the block's body away from its handles and marker pins.
    static QPointF body(const Seen& s) { return {s.frame.center().x(), s.frame.bottom() - 5}; }
};

TEST_F(TimelineItemsEndToEnd, EveryKindIsDrawnAtAShortAndATallRowHeight) {
    const platform::Uuid upperLane = state().overlayTracks[0].id;
    const platform::Uuid soundLane = state().audioTracks[0].id;
    for (const double height : {RowHeightRules::videoMinimum, RowHeightRules::maximum}) {
        SCOPED_TRACE(height);
        project->setRowHeight(height, std::nullopt, TrackRowKind::video);
        project->setRowHeight(height, upperLane, TrackRowKind::video);
        project->setRowHeight(std::max(height, RowHeightRules::audioMinimum), soundLane, TrackRowKind::audio);
        project->clock().seek(2.2);
        QApplication::processEvents();
        for (const TimelineRowSpec& row : timeline->layout().rows)
            if (row.slot) {
                EXPECT_DOUBLE_EQ(row.height, height) << row.id;
            }
        // The waveforms have arrived (the picture strips come from the same files).
        ASSERT_TRUE(waitUntil([&] {
            for (const EditClip& c : state().allClips())
                if (!ClipBlockMedia::shared().peaks(c)) return false;
            return true;
        }));

        // Each kind is laid out as its own item (a tall row pushes some below the view).
        const QRectF everything(0, 0, timeline->layout().contentWidth, timeline->layout().contentHeight);
        int clips = 0, overlays = 0, cues = 0, translations = 0, masks = 0, curves = 0, strips = 0, rulerStrips = 0;
        for (auto& e : area().items(everything)) {
            TimelineCanvasItem* item = e.item.get();
            if (dynamic_cast<ClipBlock*>(item)) ++clips;
            if (dynamic_cast<OverlayItemBlock*>(item)) ++overlays;
            if (auto* cue = dynamic_cast<SubtitleCueBlock*>(item))
                ++(cue->model().track == SubtitleTrack::translation ? translations : cues);
            if (auto* mask = dynamic_cast<TransitionMaskView*>(item); mask && mask->shows()) ++masks;
            if (dynamic_cast<VolumeCurveOverlay*>(item)) ++curves;
            if (auto* strip = dynamic_cast<MarkerStrip*>(item); strip && !strip->pins().empty())
                ++(strip->owner().kind == MarkerOwner::Kind::ruler ? rulerStrips : strips);
        }
        EXPECT_EQ(clips, 4);
        EXPECT_EQ(overlays, 5);  // the look, two shapes, the text and the rolling number
        EXPECT_EQ(cues, 4);
        EXPECT_EQ(translations, 1);
        EXPECT_EQ(masks, 1);
        EXPECT_GE(curves, 1);
        EXPECT_EQ(strips, 2);  // the main clip's and the title's
        EXPECT_EQ(rulerStrips, 1);

        // The picture strip and the waveform share a tall row as the block's layout says.
        withItem<ClipBlock>(clipNamed(mainID), [&](ClipBlock& b) {
            if (height == RowHeightRules::maximum) {
                EXPECT_NEAR(b.waveRect().height(), 62, 0.5);
            }
            EXPECT_TRUE(b.frame().contains(b.waveRect()) || b.waveRect().isEmpty());
        });
        shoot(height == RowHeightRules::maximum ? "items-tall.png" : "items-short.png");
    }
}

TEST_F(TimelineItemsEndToEnd, EachKindIsSelectedMovedAndTrimmedByTheMouseAsOneStep) {
    for (const ItemKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const platform::Uuid id = this->*kind.id;
        project->selectClips({});
        std::optional<Seen> block = seen(id);
        ASSERT_TRUE(block) << "not in view";

        // A click selects it and takes no step.
        std::size_t before = steps();
        click(body(*block));
        EXPECT_TRUE(kind.selected(*project, id));
        EXPECT_EQ(steps(), before);

        // A drag moves it later by what the pointer travelled.
        const auto [start, length] = kind.span(state(), id);
        block = seen(id);
        drag(body(*block), body(*block) + QPointF(25, 0));
        ASSERT_TRUE(waitUntil([&] { return !area().hasPressedItem(); }));
        EXPECT_NEAR(kind.span(state(), id).first, start + 0.25, 0.11);
        EXPECT_NEAR(kind.span(state(), id).second, length, 1e-6);
        EXPECT_EQ(steps(), before + 1);

        // The trailing handle of the selected block shortens it.
        block = seen(id);
        ASSERT_TRUE(block);
        ASSERT_FALSE(block->trailing.isEmpty()) << "no trim handle";
        const auto [movedStart, movedLength] = kind.span(state(), id);
        const QPointF grip = block->trailing.center();
        drag(grip, grip - QPointF(40, 0));
        EXPECT_NEAR(kind.span(state(), id).first, movedStart, 1e-6);
        EXPECT_NEAR(kind.span(state(), id).second, movedLength - 0.4, 0.11);
        EXPECT_EQ(steps(), before + 2);

        // Each gesture undoes alone.
        project->undo();
        EXPECT_NEAR(kind.span(state(), id).second, movedLength, 1e-6);
        project->undo();
        EXPECT_NEAR(kind.span(state(), id).first, start, 1e-6);
    }
}

// A trim handle takes the press over its own rectangle only: 5 points of a selected block, the
// invisible 8 points of an unselected one. A press further in takes the body, which moves.
TEST_F(TimelineItemsEndToEnd, ATrimHandleTakesThePressOverItsOwnRectangleOnly) {
    struct Case {
        bool selected;
        double inFromEdge;  // points in from the block's trailing edge
        bool trims;         // else the block moves
    };
    const Case cases[] = {
        {true, 2, true},    // on the drawn 5-point handle
        {true, 7, false},   // 2 points off it: the body
        {false, 7, true},   // on the invisible 8-point handle
        {false, 11, false}, // past it
    };
    for (const ItemKind& kind : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + (c.selected ? " selected, " : " unselected, ") +
                         std::to_string(c.inFromEdge) + " pt in");
            const platform::Uuid id = this->*kind.id;
            std::optional<Seen> block = seen(id);
            ASSERT_TRUE(block) << "not in view";
            if (c.selected) {
                click(body(*block));
                ASSERT_TRUE(kind.selected(*project, id));
            } else {
                project->clearSelection();
                QApplication::processEvents();
                ASSERT_FALSE(kind.selected(*project, id));
            }
            block = seen(id);
            ASSERT_FALSE(block->trailing.isEmpty()) << "no trim handle";
            EXPECT_DOUBLE_EQ(block->trailing.width(), c.selected ? 5 : 8);
            const auto [start, length] = kind.span(state(), id);
            const std::size_t before = steps();
            const QPointF grip(block->frame.right() - c.inFromEdge, block->trailing.center().y());
            EXPECT_EQ(block->trailing.contains(grip), c.trims);
            // A trim shortens by 0.4 s; a move goes 0.25 s later.
            drag(grip, grip + QPointF(c.trims ? -40 : 25, 0));
            ASSERT_TRUE(waitUntil([&] { return !area().hasPressedItem(); }));
            if (c.trims) {
                EXPECT_NEAR(kind.span(state(), id).first, start, 1e-6) << "trimmed, not moved";
                EXPECT_NEAR(kind.span(state(), id).second, length - 0.4, 0.11);
            } else {
                EXPECT_NEAR(kind.span(state(), id).first, start + 0.25, 0.11) << "moved, not trimmed";
                EXPECT_NEAR(kind.span(state(), id).second, length, 1e-6);
            }
            EXPECT_EQ(steps(), before + 1);
            project->undo();
            EXPECT_NEAR(kind.span(state(), id).first, start, 1e-6);
            EXPECT_NEAR(kind.span(state(), id).second, length, 1e-6);
        }
    }
}

TEST_F(TimelineItemsEndToEnd, ASubtitleCueIsSelectedMovedAndTrimmedByTheMouse) {
    for (const bool translation : {false, true}) {
        SCOPED_TRACE(translation ? "translation" : "original");
        const platform::Uuid id = translation ? translationID : cueIDs[0];
        auto span = [&] {
            const SubtitleDocumentModel& doc =
                translation ? *state().subtitleCompanion->translation : *state().subtitle;
            for (const SubtitleCue& c : doc.cues)
                if (c.id == id) return std::pair{c.start, c.end - c.start};
            return std::pair{-1.0, -1.0};
        };
        std::optional<Seen> block = seen(id);
        ASSERT_TRUE(block);
        const std::size_t before = steps();
        click(body(*block));
        EXPECT_TRUE(project->selection().subtitleCueIDs.count(id));
        const auto [start, length] = span();
        block = seen(id);
        drag(body(*block), body(*block) + QPointF(20, 0));
        EXPECT_NEAR(span().first, start + 0.2, 0.11);
        EXPECT_NEAR(span().second, length, 1e-6);
        EXPECT_EQ(steps(), before + 1);
        block = seen(id);
        ASSERT_FALSE(block->trailing.isEmpty());
        const auto moved = span();
        drag(block->trailing.center(), block->trailing.center() - QPointF(30, 0));
        EXPECT_NEAR(span().second, moved.second - 0.3, 0.11);
        EXPECT_EQ(steps(), before + 2);
    }
}

// A cue's handle takes the press over its own rectangle only: 4 points when the cue is
// selected, the invisible 7 points when it is not.
TEST_F(TimelineItemsEndToEnd, ACueTrimHandleTakesThePressOverItsOwnRectangleOnly) {
    struct Case {
        bool selected;
        double inFromEdge;
        bool trims;
    };
    const Case cases[] = {{true, 2, true}, {true, 6, false}, {false, 6, true}, {false, 10, false}};
    for (const bool translation : {false, true}) {
        const platform::Uuid id = translation ? translationID : cueIDs[0];
        auto span = [&] {
            const SubtitleDocumentModel& doc =
                translation ? *state().subtitleCompanion->translation : *state().subtitle;
            for (const SubtitleCue& c : doc.cues)
                if (c.id == id) return std::pair{c.start, c.end - c.start};
            return std::pair{-1.0, -1.0};
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(translation ? "translation" : "original") +
                         (c.selected ? " selected, " : " unselected, ") + std::to_string(c.inFromEdge) + " pt in");
            std::optional<Seen> block = seen(id);
            ASSERT_TRUE(block);
            if (c.selected) {
                click(body(*block));
                ASSERT_TRUE(project->selection().subtitleCueIDs.count(id));
            } else {
                project->clearSelection();
                QApplication::processEvents();
                ASSERT_FALSE(project->selection().subtitleCueIDs.count(id));
            }
            block = seen(id);
            ASSERT_FALSE(block->trailing.isEmpty());
            EXPECT_DOUBLE_EQ(block->trailing.width(), c.selected ? 4 : 7);
            const auto [start, length] = span();
            const std::size_t before = steps();
            const QPointF grip(block->frame.right() - c.inFromEdge, block->trailing.center().y());
            EXPECT_EQ(block->trailing.contains(grip), c.trims);
            drag(grip, grip + QPointF(c.trims ? -30 : 20, 0));
            ASSERT_TRUE(waitUntil([&] { return !area().hasPressedItem(); }));
            if (c.trims) {
                EXPECT_NEAR(span().first, start, 1e-6) << "trimmed, not moved";
                EXPECT_NEAR(span().second, length - 0.3, 0.11);
            } else {
                EXPECT_NEAR(span().first, start + 0.2, 0.11) << "moved, not trimmed";
                EXPECT_NEAR(span().second, length, 1e-6);
            }
            EXPECT_EQ(steps(), before + 1);
            project->undo();
            EXPECT_NEAR(span().first, start, 1e-6);
        }
    }
}

}  // namespace

// The help of a cue, a transition's seam, a volume line and a clip shows the moment the pointer
// comes onto the item, hung under it, and goes when the pointer leaves for empty row space.
TEST_F(TimelineItemsEndToEnd, AnItemsHelpShowsAtOnceUnderThePointer) {
    project->clock().seek(0);
    QApplication::processEvents();
    InstantTooltipController& tips = InstantTooltipController::shared();
    struct Case {
        const char* name;
        std::function<std::optional<QPointF>()> spot;
        QString help;
    };
    auto centreOf = [&]<class T>(std::function<bool(const T&)> pick) -> std::optional<QPointF> {
        const std::optional<QRectF> f = frameOf<T>(pick);
        return f ? std::optional<QPointF>(f->center()) : std::nullopt;
    };
    std::optional<QPointF> onLine;
    const std::optional<QRectF> tone = frameOf<ClipBlock>(clipNamed(toneID));
    ASSERT_TRUE(tone);
    withItem<VolumeCurveOverlay>([&](const VolumeCurveOverlay& v) { return tone->intersects(v.frame()); },
                                 [&](VolumeCurveOverlay& v) {
                                     const QRectF f = v.frame();
                                     // The flat line of the tone at 0 dB, well inside its hit path.
                                     for (double y = f.top(); y < f.bottom(); y += 0.5)
                                         if (v.contains({f.left() + 60, y})) {
                                             onLine = QPointF(f.left() + 60, y + 2);
                                             break;
                                         }
                                 });
    const Case cases[] = {
        {"cue", [&] { return centreOf.operator()<SubtitleCueBlock>([](const SubtitleCueBlock& b) {
             return b.model().track == SubtitleTrack::original && b.model().cue.text == "Line 2"; }); },
         "Line 2"},
        {"seam", [&] { return centreOf.operator()<TransitionMaskView>([](const TransitionMaskView& m) { return m.shows(); }); },
         "Cross dissolve · 1.0s — drag either edge to change the length"},
        {"volume line", [&] { return onLine; },
         "Drag to change the volume. Double-click the line to add a point, double-click a point to remove it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QPointF> spot = c.spot();
        ASSERT_TRUE(spot);
        // The pointer itself goes there too: widgets shown or hidden under it are entered.
        const QPoint pointer = viewport()->mapToGlobal((*spot - area().offset()).toPoint());
        QCursor::setPos(pointer);
        moveTo(*spot + QPointF(0, 0.5));
        moveTo(*spot);
        QApplication::processEvents();
        // No wait: the help is up as the move is handled.
        ASSERT_TRUE(tips.isShowing());
        auto* content = tips.panel()->findChild<TooltipContent*>();
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->labelView()->text(), c.help);
        // Hung at the item, beside the pointer.
        EXPECT_LT(std::abs(tips.panel()->geometry().center().y() - pointer.y()), 60);

        // Empty row space below the rows takes it away.
        const QPointF away(area().offset().x() + 5, area().offset().y() + viewport()->height() - 3);
        QCursor::setPos(viewport()->mapToGlobal((away - area().offset()).toPoint()));
        moveTo(away);
        QApplication::processEvents();
        EXPECT_FALSE(tips.isShowing());
    }
}
