#pragma once
// The timeline's edge autoscroller: while a drag pointer rests in a zone along an edge of the
// visible area, the timeline scrolls at a speed that grows with the square of the depth into
// the zone (900 points per second at the edge), one step every 1/60 s.

#include "Tavlen/editor/timelineview/TimelineAutoScroller.h"

#include <QPointer>
#include <QTimer>

#include <array>

namespace tavlen {

class TimelineScrollGeometry;

class TimelineEdgeAutoScroller final : public TimelineAutoScroller {
public:
    static constexpr double kHorizontalZone = 44;
    static constexpr double kVerticalZone = 26;
    static constexpr double kSpeed = 900;  // points per second at the edge

    TimelineEdgeAutoScroller();
    ~TimelineEdgeAutoScroller() override;

    void setGeometry(TimelineScrollGeometry* geometry);
    void update(QPointF pointer, QSizeF viewport, std::function<void()> onScroll) override;
    void stop() override;

    // Points per second; negative scrolls towards the start or the top.
    QPointF velocity() const { return velocity_; }
    bool isScrolling() const { return timer_.isActive(); }
    // One timer step of dt seconds (the timer calls it with 1/60).
    void tick(double dt);

    // The speed along one axis for a pointer at `position` in a viewport `extent` long.
    static double axisVelocity(double position, double extent, double zone);

private:
    QPointer<TimelineScrollGeometry> geometry_;
    QTimer timer_;
    QPointF velocity_;
    QPointF carry_;  // the part of a point scrolled but not yet shown
    static constexpr std::array<int, 3> kIntervals{17, 17, 16};
    std::size_t cadence_ = 0;
    std::function<void()> onScroll_;
};

}  // namespace tavlen
