/*
 * Turns wheel, key and pinch input into a new horizontal scale or new row heights, then scrolls so
 * that the anchored point stays put. Input handlers work out a factor and an anchor and pass them
 * to zoomHorizontally or zoomRows. Those store the result through the Target callbacks first and
 * ask the scroll geometry for the matching offset afterwards. Without a geometry the zoom is still
 * stored, but nothing scrolls.
 */
#include "Tavlen/editor/timelineview/TimelineZoomController.h"

#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace tavlen {

TimelineZoomController::TimelineZoomController(Target target, TimelineScrollGeometry* geometry, QObject* parent)
    : QObject(parent), target_(std::move(target)), geometry_(geometry) {}

std::vector<TimelineZoomAnchor::RowSpan> TimelineZoomController::spans() const {
    return TimelineZoomAnchor::rowSpans(TimelineRowLayout::resolve(target_.rows()));
}

void TimelineZoomController::zoomHorizontally(double requested, const TimelineZoom::HorizontalAnchor& anchor) {
    const double p0 = target_.pixelsPerSecond();
    const QPointF offset = geometry_ ? geometry_->anchorOffset() : QPointF();
    const double width = geometry_ ? geometry_->visibleSize().width() : 0;
    // The anchor is resolved with the old scale and offset, before the new scale is stored.
    // anchorOffset includes a scroll still waiting for layout, so several notches in one turn
    // build on each other.
    const TimelineZoom::ResolvedAnchor resolved = TimelineZoom::resolve(anchor, p0, offset.x(), width, target_.playhead());
    const std::optional<double> p1 = TimelineZoom::clampedPixelsPerSecond(requested);
    // At a zoom limit the clamped scale equals the old one, and neither the scale nor the scroll
    // is touched.
    if (!p1 || *p1 == p0) return;
    target_.setPixelsPerSecond(*p1);
    if (!geometry_) return;
    geometry_->setScroll(TimelineZoom::scrollX(resolved, *p1), std::nullopt);
}

void TimelineZoomController::zoomRows(double factor, const std::optional<TimelineZoom::VerticalAnchor>& anchor) {
    const std::optional<TimelineRowHeights> zoomed = TimelineZoom::zoomedRowHeights(target_.rows(), factor, anchor);
    if (!zoomed) return;
    if (*zoomed != target_.rowHeights()) target_.setRowHeights(*zoomed);
    if (!geometry_ || !anchor) return;
    // spans() is computed afresh from the rows after the heights were stored. If the anchored row
    // point now lies at y 400 and was seen 150 below the visible top, the new offset is 250.
    if (const std::optional<double> y = TimelineZoomAnchor::y(anchor->point, spans()))
        geometry_->setScroll(std::nullopt, *y - anchor->viewportY);
}

// A pointer outside the visible area, or over no row point, falls back to the middle: with 300
// visible and an offset of 120, that is content y 270.
std::optional<TimelineZoom::VerticalAnchor> TimelineZoomController::verticalAnchor(
    std::optional<QPointF> pointer) const {
    if (!geometry_) return std::nullopt;
    const auto rowSpans = spans();
    const QSizeF visible = geometry_->visibleSize();
    if (pointer && QRectF(QPointF(0, 0), visible).contains(*pointer))
        if (auto point = TimelineZoomAnchor::rowPoint(pointer->y() + geometry_->offset().y(), rowSpans))
            return TimelineZoom::VerticalAnchor{*point, pointer->y()};
    const double h = visible.height() / 2;
    if (auto point = TimelineZoomAnchor::rowPoint(h + geometry_->offset().y(), rowSpans))
        return TimelineZoom::VerticalAnchor{*point, h};
    return std::nullopt;
}

// Pointer x 200 with scroll 300 at 100 pixels per second fixes time 5 at x 200. The floor of 1
// keeps the division from a zero scale.
TimelineZoom::HorizontalAnchor TimelineZoomController::anchorAt(QPointF pointer) const {
    const double p0 = std::max(target_.pixelsPerSecond(), 1.0);
    const double scrollX = geometry_ ? geometry_->anchorOffset().x() : 0;
    return TimelineZoom::HorizontalAnchor::fixed(std::max((pointer.x() + scrollX) / p0, 0.0), pointer.x());
}

bool TimelineZoomController::wheel(const QWheelEvent& event) { return wheelAt(event, event.position()); }

void TimelineZoomController::zoomOverScrollBars(QAbstractScrollArea& area) {
    area.horizontalScrollBar()->installEventFilter(this);
    area.verticalScrollBar()->installEventFilter(this);
}

bool TimelineZoomController::eventFilter(QObject* watched, QEvent* event) {
    // No pointer is passed, because the event's position is relative to the scroll bar. Wheel
    // events without Ctrl go on to the bar and scroll as usual.
    if (event->type() == QEvent::Wheel && wheelAt(*static_cast<QWheelEvent*>(event), std::nullopt)) {
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool TimelineZoomController::wheelAt(const QWheelEvent& event, std::optional<QPointF> pointer) {
    if (!event.modifiers().testFlag(Qt::ControlModifier)) return false;
    // Points where the device reports them; one wheel notch (120) counts as 10 points.
    QPointF delta = event.pixelDelta();
    if (delta.isNull()) delta = QPointF(event.angleDelta()) / 12.0;
    // Some platforms turn a Shift+wheel into a horizontal one.
    const double dy = delta.y() != 0 ? delta.y() : delta.x();
    // A Ctrl+wheel event without movement still counts as handled, so the caller does not treat it
    // as scrolling.
    if (dy == 0) return true;
    // The exponential makes equal steps multiply equally: one notch is 10 points, a factor of
    // about 1.284, and the opposite notch undoes it.
    const double factor = std::exp(wheelRate * dy);
    const bool vertical = event.modifiers().testFlag(Qt::AltModifier) || event.modifiers().testFlag(Qt::ShiftModifier);
    if (vertical)
        zoomRows(factor, verticalAnchor(pointer));
    else
        zoomHorizontally(target_.pixelsPerSecond() * factor,
                         pointer ? anchorAt(*pointer) : TimelineZoom::HorizontalAnchor::playheadOrCenter());
    return true;
}

bool TimelineZoomController::key(const QKeyEvent& event, std::optional<QPointF> pointer) {
    if (!event.modifiers().testFlag(Qt::ControlModifier)) return false;
    if (event.key() != Qt::Key_Down && event.key() != Qt::Key_Up) return false;
    // The two factors are reciprocal, 1.25 x 0.8 = 1, so a grow and a shrink cancel out unless a
    // height limit intervenes.
    zoomRows(event.key() == Qt::Key_Down ? rowsGrow : rowsShrink, verticalAnchor(pointer));
    return true;
}

bool TimelineZoomController::pinch(double magnification, QPointF pointer) {
    if (!std::isfinite(magnification)) return false;
    // Magnification is a relative change: 0.1 scales by 1.1 and -0.1 by 0.9.
    zoomHorizontally(target_.pixelsPerSecond() * (1 + magnification), anchorAt(pointer));
    return true;
}

}  // namespace tavlen
