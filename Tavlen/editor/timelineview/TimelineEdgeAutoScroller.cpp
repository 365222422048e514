#include "Tavlen/editor/timelineview/TimelineEdgeAutoScroller.h"

#include "model/rules/TimelineDragAim.h"
#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"

namespace tavlen {

TimelineEdgeAutoScroller::TimelineEdgeAutoScroller() {
    timer_.setInterval(1000 / 60);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(1.0 / 60.0); });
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
    bool moved = false;
    if (velocity_.x() != 0) moved = geometry_->scrollBy(velocity_.x() * dt, 0) || moved;
    if (velocity_.y() != 0) moved = geometry_->scrollBy(0, velocity_.y() * dt) || moved;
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
}

}  // namespace tavlen
