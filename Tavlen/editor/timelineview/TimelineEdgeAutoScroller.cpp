#include "Tavlen/editor/timelineview/TimelineEdgeAutoScroller.h"

#include "model/rules/TimelineDragAim.h"
#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <cmath>

namespace tavlen {

TimelineEdgeAutoScroller::TimelineEdgeAutoScroller() {
    timer_.setInterval(kIntervals[0]);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // Whole milliseconds only: 17, 17 and 16 ms in turn fire 60 times a second.
        cadence_ = (cadence_ + 1) % kIntervals.size();
        timer_.setInterval(kIntervals[cadence_]);
        tick(1.0 / 60.0);
    });
}

TimelineEdgeAutoScroller::~TimelineEdgeAutoScroller() = default;

void TimelineEdgeAutoScroller::setGeometry(TimelineScrollGeometry* geometry) {
    geometry_ = geometry;
    if (!geometry) stop();
}

double TimelineEdgeAutoScroller::axisVelocity(double position, double extent, double zone) {
    return TimelineAutoScroll::axisVelocity(position, extent, zone);
}

void TimelineEdgeAutoScroller::update(QPointF pointer, QSizeF viewport, std::function<void()> onScroll) {
    onScroll_ = std::move(onScroll);
    const double dx = axisVelocity(pointer.x(), viewport.width(), kHorizontalZone);
    const double dy = axisVelocity(pointer.y(), viewport.height(), kVerticalZone);
    if (dx == 0 && dy == 0) {
        stop();
        return;
    }
    velocity_ = QPointF(dx, dy);
    if (!timer_.isActive()) timer_.start();
}

void TimelineEdgeAutoScroller::tick(double dt) {
    if (!geometry_ || !geometry_->scrollArea() || !onScroll_) {
        stop();
        return;
    }
    // The scroll bars hold whole points: the steps are added up and the view moves by the whole
    // points reached, so a slow edge speed stays slow. A step the view has room for counts as a
    // move even while it is still below a point; one of 0.01 point or less, or one the end of
    // the document blocks, does not.
    QAbstractScrollArea* area = geometry_->scrollArea();
    auto advance = [&](double step, double& carry, const QScrollBar* bar, bool horizontal) {
        if (!(std::abs(step) > 0.01)) return false;
        const bool room = step > 0 ? bar->value() < bar->maximum() : bar->value() > bar->minimum();
        if (!room) {
            carry = 0;
            return false;
        }
        carry += step;
        const double whole = std::trunc(carry);
        if (whole == 0) return true;
        carry -= whole;
        return horizontal ? geometry_->scrollBy(whole, 0) : geometry_->scrollBy(0, whole);
    };
    bool moved = false;
    if (velocity_.x() != 0) moved = advance(velocity_.x() * dt, carry_.rx(), area->horizontalScrollBar(), true) || moved;
    if (velocity_.y() != 0) moved = advance(velocity_.y() * dt, carry_.ry(), area->verticalScrollBar(), false) || moved;
    if (!moved) {
        stop();
        return;
    }
    // The handler may stop the scroller; keep it alive for the call.
    auto handler = onScroll_;
    handler();
}

void TimelineEdgeAutoScroller::stop() {
    timer_.stop();
    onScroll_ = nullptr;
    velocity_ = QPointF();
    carry_ = QPointF();
}

}  // namespace tavlen
