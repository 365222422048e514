/*
 * Translates native gesture events into calls on the zoom controller. The begin event fixes the
 * direction and the anchors, each zoom event applies its own increment with them, and the end
 * event clears them. A zoom event that arrives without a begin starts the pinch itself.
 */
#include "Tavlen/editor/timelineview/TimelinePinchZoom.h"

#include "Tavlen/editor/timelineview/TimelineZoomController.h"

#include <QLoggingCategory>
#include <QNativeGestureEvent>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {
Q_LOGGING_CATEGORY(timelineZoomLog, "com.tavlen.Tavlen.timeline-zoom")
}

TimelinePinchZoom::TimelinePinchZoom(TimelineZoomController& zoom, Source source)
    : zoom_(zoom), source_(std::move(source)) {}

void TimelinePinchZoom::begin(QPointF pointer, bool vertical) {
    isZooming_ = true;
    vertical_ = vertical;
    horizontal_.reset();
    if (source_.isInsideVisibleArea && source_.isInsideVisibleArea(pointer)) {
        const double x = pointer.x() + (source_.scrollOffset ? source_.scrollOffset().x() : 0);
        const double pps = source_.pixelsPerSecond ? source_.pixelsPerSecond() : 1;
        // Pairs the time under the pointer with its viewport x. At x 300, scrolled by 200 with 50
        // points per second, the anchor is 500 / 50 = 10 s held at 300.
        horizontal_ = TimelineZoom::HorizontalAnchor::fixed(std::max(x, 0.0) / std::max(pps, 1.0), pointer.x());
    }
    verticalAnchor_ = zoom_.verticalAnchor(pointer);
}

void TimelinePinchZoom::end() {
    isZooming_ = false;
    horizontal_.reset();
    verticalAnchor_.reset();
}

bool TimelinePinchZoom::handle(const QNativeGestureEvent& event) {
    // Alt stands for Option: held when the pinch begins, the rows zoom.
    const bool vertical = event.modifiers().testFlag(Qt::AltModifier);
    switch (event.gestureType()) {
    case Qt::BeginNativeGesture:
        qCInfo(timelineZoomLog, "magnify began, insideTimeline=%d, vertical=%d", 1, vertical ? 1 : 0);
        begin(event.position(), vertical);
        return true;
    case Qt::EndNativeGesture:
        // Only gestures over the timeline reach it, so every end is one inside it.
        qCInfo(timelineZoomLog, "magnify ended at scale %f", source_.pixelsPerSecond ? source_.pixelsPerSecond() : 0.0);
        end();
        return true;
    case Qt::ZoomNativeGesture: {
        if (!isZooming_) begin(event.position(), vertical);
        const double m = event.value();
        // A factor of zero or less, or one that is not finite, cannot be a scale. The event is
        // still swallowed, and the pinch goes on.
        if (!std::isfinite(m) || !(1 + m > 0)) return true;
        if (vertical_) {
            zoom_.zoomRows(1 + m, verticalAnchor_);
        } else {
            const double pps = source_.pixelsPerSecond ? source_.pixelsPerSecond() : 1;
            // The value is relative to the present scale: 0.1 at 50 points per second asks for 55.
            // A pinch begun outside the visible area has no fixed anchor and takes the
            // playheadOrCenter one.
            zoom_.zoomHorizontally((1 + m) * pps,
                                   horizontal_ ? *horizontal_ : TimelineZoom::HorizontalAnchor::playheadOrCenter());
        }
        return true;
    }
    default: return false;
    }
}

}  // namespace tavlen
