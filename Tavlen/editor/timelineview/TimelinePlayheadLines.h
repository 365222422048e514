#pragma once
// The playhead's line through every row and the fainter line at the hover-preview time, and the
// paging that keeps the playhead in view while the preview plays: near either edge of the visible
// area the timeline jumps so the playhead sits 15% in from the left. Going back to the start
// scrolls to the start, whether following is on or not.

#include "Tavlen/editor/workspace/AppTheme.h"

#include <QObject>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

namespace tavlen {

class PlayerClock;
class TimelineScrollGeometry;

namespace TimelinePlayheadLines {

QColor lineColor(AppTheme theme);
// Both lines over `band` (content coordinates); the peek line only while a peek is shown.
void paint(QPainter& painter, double time, std::optional<double> peek, double pixelsPerSecond, const QRectF& band,
           AppTheme theme);

}  // namespace TimelinePlayheadLines

class TimelinePlayheadFollow : public QObject {
    Q_OBJECT
public:
    struct Source {
        std::function<double()> pixelsPerSecond;
        std::function<double()> viewportWidth;
        std::function<bool()> follows;  // the project's switch
    };

    TimelinePlayheadFollow(PlayerClock& clock, TimelineScrollGeometry& geometry, Source source,
                           QObject* parent = nullptr);

    // Pages when the rule says so; the clock's time changes call it.
    void followIfNeeded(double time);
    double lastFollowTime() const { return lastFollowTime_; }

private:
    PlayerClock& clock_;
    TimelineScrollGeometry& geometry_;
    Source source_;
    double lastFollowTime_ = -1;
};

}  // namespace tavlen
