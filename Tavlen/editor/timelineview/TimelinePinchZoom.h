#pragma once
// Pinch zoom on the timeline (QNativeGestureEvent): horizontally it keeps the time under the
// fingers where it is, with Alt held when it begins it zooms the track rows instead.
// The direction and the anchors are those of the moment the pinch began.

#include "model/rules/TimelineZoom.h"

#include <QPointF>

#include <functional>
#include <optional>

class QNativeGestureEvent;

namespace tavlen {

class TimelineZoomController;

class TimelinePinchZoom {
public:
    struct Source {
        std::function<double()> pixelsPerSecond;
        std::function<QPointF()> scrollOffset;
        std::function<bool(QPointF)> isInsideVisibleArea;  // a viewport point
    };

    TimelinePinchZoom(TimelineZoomController& zoom, Source source);

    // True when the event belongs to the pinch (it is then swallowed).
    bool handle(const QNativeGestureEvent& event);

    bool isZooming() const { return isZooming_; }
    bool zoomsVertically() const { return vertical_; }

private:
    void begin(QPointF pointer, bool vertical);
    void end();

    TimelineZoomController& zoom_;
    Source source_;
    bool isZooming_ = false;
    bool vertical_ = false;
    std::optional<TimelineZoom::HorizontalAnchor> horizontal_;
    std::optional<TimelineZoom::VerticalAnchor> verticalAnchor_;
};

}  // namespace tavlen
