#include "Tavlen/editor/timelineview/TimelineAlignmentGuides.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QPainter>

#include <cmath>

namespace tavlen {

void TimelineAlignmentGuides::paint(QPainter& painter, const std::vector<double>& times, double pps,
                                    const QRectF& band) {
    if (times.empty()) return;
    PerfCounters::countBody("TimelineAlignmentGuides");
    for (double t : times) {
        const double x = t * pps;
        if (!std::isfinite(x) || x + 1 < band.left() || x > band.right()) continue;
        painter.fillRect(QRectF(x, band.top(), 1, band.height()), QColor(255, 204, 0));
    }
}

void TimelineTrimGuides::paint(QPainter& painter, const VideoEditProject& project, const QRectF& band) {
    const std::vector<double>& times = project.trimGuides();
    if (times.empty()) return;
    PerfCounters::countBody("TimelineTrimGuides");
    TimelineAlignmentGuides::paint(painter, times, project.pixelsPerSecond(), band);
}

}  // namespace tavlen
