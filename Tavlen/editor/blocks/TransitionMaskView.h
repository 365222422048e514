#pragma once
// The mask over a cut of the main track that carries a transition: shows where the transition
// plays and how long it is, selects the seam and moves the playhead into it on a click, offers
// "Remove Transition" in its menu, and changes the transition's length when either edge is
// dragged (a live edit from the state before the drag, one undo step when it ends).
// Also the outline of a transition being dragged over a cut.

#include "model/rules/TransitionPreviewRules.h"
#include "Tavlen/editor/timelineview/TimelineCanvasItem.h"
#include "Tavlen/editor/timelineview/TransitionDropPreview.h"
#include "platform/system/Uuid.h"

#include <optional>

class QPainter;

namespace tavlen {

class TimelineViewHost;

class TransitionMaskView final : public TimelineCanvasItem {
public:
    static constexpr int kStackOrder = 6;
    static constexpr double kHandleWidth = 3;
    static constexpr double kHandleReach = 5;  // the hit area grows by this on every side

    // The mask of seam `seamIndex` (after that main clip) in the row whose band starts at
    // content y `rowTop`; shows nothing when the seam has no transition range.
    TransitionMaskView(TimelineViewHost& host, int seamIndex, double rowTop, double rowHeight, double pps);

    bool shows() const { return outgoingID_.has_value() && range_.has_value(); }
    // The mask's own rectangle on the content (without the handles' reach).
    QRectF body() const;
    QRectF handleArea(bool trailing) const;

    QRectF frame() const override;
    int stackOrder() const override { return kStackOrder; }
    void paint(QPainter& painter, const TimelinePaintContext& context) const override;
    std::unique_ptr<TimelineItemLook> itemLook() const override;
    bool contains(QPointF content) const override;
    Qt::CursorShape cursor(const TimelinePointer& pointer) const override;
    QString toolTip(const TimelinePointer& pointer) const override;
    bool press(const TimelinePointer& pointer) override;
    void move(const TimelinePointer& pointer) override;
    void release(const TimelinePointer& pointer) override;
    void cancel() override;
    bool contextMenu(const TimelinePointer& pointer) override;

    // The click: selects the seam and seeks into the transition at content x.
    void tap(double contentX);
    // One step of an edge drag by `translation` points; the first step takes the length the
    // drag starts from.
    void dragEdge(bool trailing, double translation);
    void endDrag();
    void removeTransition();

private:
    enum class Edge { none, leading, trailing };
    Edge edgeAt(QPointF content) const;

    TimelineViewHost& host_;
    int seamIndex_ = 0;
    double rowTop_ = 0;
    double rowHeight_ = 0;
    double pps_ = 0;
    std::optional<platform::Uuid> outgoingID_;
    std::optional<TransitionRange> range_;
    TransitionPreviewRules::MaskFrame frame_;
    bool selected_ = false;
    // The gesture in flight.
    Edge pressedEdge_ = Edge::none;
    QPointF pressPoint_;
    bool dragging_ = false;
};

// The outline of a transition dragged over a cut; it takes no pointer.
class TransitionDropIndicatorItem final : public TimelineCanvasItem {
public:
    static constexpr int kStackOrder = 7;
    TransitionDropIndicatorItem(const TransitionDropPreview& preview, double rowTop, double rowHeight);

    QRectF frame() const override { return rect_; }
    int stackOrder() const override { return kStackOrder; }
    void paint(QPainter& painter, const TimelinePaintContext& context) const override;
    bool contains(QPointF) const override { return false; }

private:
    QRectF rect_;
};

// The transition symbol (two pictures and the cut between them) drawn in `color`, centred in
// `box`; the mask and the picker button share it.
void paintTransitionSymbol(QPainter& painter, const QRectF& box, const QColor& color);

}  // namespace tavlen
