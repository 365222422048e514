#pragma once
// The rubber-band gesture over empty timeline space: starts after the pointer moved 4
// points, follows the pointer (and the content when it scrolls under a still pointer),
// and replaces the selection when the button is released.

#include "model/rules/TimelineMarquee.h"
#include "model/timeline/EditSelection.h"

#include <QObject>
#include <QPointF>

#include <functional>
#include <optional>
#include <vector>

class QMouseEvent;

namespace tavlen {

class TimelineScrollGeometry;

class TimelineMarqueeGesture : public QObject {
    Q_OBJECT
public:
    struct Source {
        std::function<std::vector<TimelineMarquee::Row>()> rows;  // the rows as drawn now
        std::function<double()> pixelsPerSecond;
        std::function<EditSelection()> selection;
        std::function<void(const EditSelection&)> setSelection;
        std::function<bool()> splitToolActive;  // no marquee while splitting
        std::function<void()> endPeek;          // ends the player's hover preview
    };

    static constexpr double minimumDistance = 4;

    TimelineMarqueeGesture(Source source, TimelineScrollGeometry* geometry, QObject* parent = nullptr);

    // Pointer positions are in the visible area's coordinates. Returns true when the event
    // belongs to the gesture. The band extends the selection when Shift or Ctrl is held at
    // the move that starts it, not at the press.
    bool press(QPointF viewportPos);
    bool move(QPointF viewportPos, Qt::KeyboardModifiers modifiers);
    bool release();
    // Drops the band without touching the selection (the timeline went away mid-gesture).
    void cancel();
    // Repeats the last update after the content scrolled under a still pointer.
    void contentScrolled();

    const std::optional<TimelineMarquee::Session>& session() const { return session_; }
    const std::optional<TimelineMarquee::Hit>& liveHit() const { return hit_; }

    // Shift, or Ctrl (the Linux stand-in for Command), extends the selection.
    static bool isAdditive(Qt::KeyboardModifiers modifiers);

signals:
    void liveHitChanged();

private:
    QPointF scrollOffset() const;
    void update(QPointF viewportPos);

    Source source_;
    TimelineScrollGeometry* geometry_;
    std::optional<QPointF> pressAt_;
    std::optional<QPointF> lastPointer_;
    std::optional<TimelineMarquee::Session> session_;
    std::optional<TimelineMarquee::Hit> hit_;
};

}  // namespace tavlen
