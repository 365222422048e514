#pragma once
// Painting part of a block faded and grey (a hidden clip, the blocks of a hidden track): the
// part is painted into an offscreen layer of the visible rectangle only, turned grey, and laid
// down at the given opacity.
#include "Tavlen/editor/timelineview/TimelineCanvasItem.h"

#include <QRectF>

#include <functional>
#include <memory>

class QPainter;

namespace tavlen {

// Runs `paint` on `painter` directly when nothing is faded; otherwise through a layer that
// covers `area` (content coordinates).
void paintFaded(QPainter& painter, QRectF area, double opacity, bool grey, double devicePixelRatio,
                const std::function<void(QPainter&)>& paint);

// A rectangle cut down to what lies within `visible` plus a margin wider than any corner, so
// a rounded outline of a block many screens wide is never built at coordinates the raster
// engine cannot hold; its cut sides fall outside what is shown.
QRectF shownPart(QRectF rect, QRectF visible);

// An item drawn faded to 35 % and grey that takes no pointer: what a hidden track's blocks
// and the items laid over them become.
class DimmedItem : public TimelineCanvasItem {
public:
    explicit DimmedItem(std::unique_ptr<TimelineCanvasItem> inner) : inner_(std::move(inner)) {}
    QRectF frame() const override { return inner_->frame(); }
    QRectF drawnFrame() const override { return inner_->drawnFrame(); }
    int stackOrder() const override { return inner_->stackOrder(); }
    void paint(QPainter& painter, const TimelinePaintContext& context) const override;
    bool contains(QPointF) const override { return false; }
    // The inner item's look: the item's own type tells a dimmed image from a plain one.
    std::unique_ptr<TimelineItemLook> itemLook() const override { return inner_->itemLook(); }
    const TimelineCanvasItem& inner() const { return *inner_; }

private:
    std::unique_ptr<TimelineCanvasItem> inner_;
};

}  // namespace tavlen
