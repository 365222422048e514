/*
 * Turns press, move and release on the timeline into a TimelineMarquee session whose selection is
 * written back at the end. A press only remembers its point; the first move past the threshold
 * opens the session, and later moves or content scrolls feed it the pointer plus the current
 * scroll offset. hit_ mirrors the session's hit, so liveHitChanged is emitted for real differences
 * only.
 */
#include "Tavlen/editor/timelineview/TimelineMarqueeGesture.h"

#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"

#include <QLineF>

namespace tavlen {

TimelineMarqueeGesture::TimelineMarqueeGesture(Source source, TimelineScrollGeometry* geometry, QObject* parent)
    : QObject(parent), source_(std::move(source)), geometry_(geometry) {}

bool TimelineMarqueeGesture::isAdditive(Qt::KeyboardModifiers m) {
    return m.testFlag(Qt::ShiftModifier) || m.testFlag(Qt::ControlModifier);
}

QPointF TimelineMarqueeGesture::scrollOffset() const { return geometry_ ? geometry_->offset() : QPointF(0, 0); }

bool TimelineMarqueeGesture::press(QPointF viewportPos) {
    if (source_.splitToolActive && source_.splitToolActive()) return false;
    pressAt_ = viewportPos;
    return true;
}

bool TimelineMarqueeGesture::move(QPointF viewportPos, Qt::KeyboardModifiers modifiers) {
    if (!pressAt_) return false;
    if (!session_) {
        if (QLineF(*pressAt_, viewportPos).length() < minimumDistance) return true;
        if (source_.endPeek) source_.endPeek();
        // The press point is stored in viewport coordinates and gets the scroll offset of this
        // moment, so the band starts at the content that now lies under it.
        const QPointF start = *pressAt_ + scrollOffset();
        session_ = TimelineMarquee::Session::begin({start.x(), start.y()}, isAdditive(modifiers),
                                                   source_.selection ? source_.selection() : EditSelection{});
        hit_ = session_->hit;
        emit liveHitChanged();
    }
    update(viewportPos);
    return true;
}

void TimelineMarqueeGesture::update(QPointF viewportPos) {
    if (!session_) return;
    lastPointer_ = viewportPos;
    const QPointF p = viewportPos + scrollOffset();
    session_->update({p.x(), p.y()}, source_.rows ? source_.rows() : std::vector<TimelineMarquee::Row>{},
                     source_.pixelsPerSecond ? source_.pixelsPerSecond() : 1);
    if (hit_ != session_->hit) {
        hit_ = session_->hit;
        emit liveHitChanged();
    }
}

void TimelineMarqueeGesture::contentScrolled() {
    if (session_ && lastPointer_) update(*lastPointer_);
}

bool TimelineMarqueeGesture::release() {
    // Has to run before cancel(), which destroys the session. A click that never passed the
    // threshold has no session and leaves the selection alone here.
    if (session_ && source_.setSelection) source_.setSelection(session_->hit.selection());
    const bool mine = pressAt_.has_value();
    cancel();
    return mine;
}

void TimelineMarqueeGesture::cancel() {
    pressAt_.reset();
    lastPointer_.reset();
    session_.reset();
    // The signal is sent only if a hit was showing, so a plain click causes no repaint request.
    if (hit_) {
        hit_.reset();
        emit liveHitChanged();
    }
}

}  // namespace tavlen
