#pragma once
// Transitions dragged from the transition library onto a seam of the main track: keeps the
// seam preview in the view's state while the pointer moves, autoscrolls at the edges, and
// sets the transition on the seam under the pointer when it is released.

#include "Tavlen/editor/timelineview/TimelineInteraction.h"

#include <QPointF>
#include <Qt>

#include <optional>

class QMimeData;

namespace tavlen {

class TimelineViewHost;

class TransitionDropDelegate {
public:
    static constexpr const char* kMimeType = "com.tavlen.transition";

    TransitionDropDelegate(TimelineViewHost& host, TimelineInteraction& state);

    static bool accepts(const QMimeData& data);
    // Points on the content; the band of the main track row is [mainRowTop, mainRowBottom],
    // none when there is no visible main track.
    void setMainRow(std::optional<std::pair<double, double>> band) { mainRow_ = band; }
    void entered(const QMimeData& data, QPointF content);
    Qt::DropAction updated(const QMimeData& data, QPointF content);
    void exited();
    bool performDrop(const QMimeData& data, QPointF content);

private:
    TimelineViewHost& host_;
    TimelineInteraction& state_;
    std::optional<std::pair<double, double>> mainRow_;
};

}  // namespace tavlen
