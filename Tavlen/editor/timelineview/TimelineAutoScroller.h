#pragma once
// Edge scrolling while something is dragged over the timeline: the timeline view owns the
// scroller and hands it to the drags it hosts.

#include <QPointF>
#include <QSizeF>

#include <functional>

namespace tavlen {

class TimelineAutoScroller {
public:
    virtual ~TimelineAutoScroller() = default;
    // `pointer` within the visible area; an axis of `viewport` that is 0 does not scroll.
    // `onScroll` runs after every scroll step.
    virtual void update(QPointF pointer, QSizeF viewport, std::function<void()> onScroll) = 0;
    virtual void stop() = 0;
};

}  // namespace tavlen
