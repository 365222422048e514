/*
 * Draws vertical guide lines one point wide at given times, turning each time into a content x
 * through the zoom; the trim variant takes its times from the trim state and draws through the
 * same function.
 */
#include "Tavlen/editor/timelineview/TimelineAlignmentGuides.h"

#include "Tavlen/editor/controller/TrimGuideState.h"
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
        // Skips a non-finite x and lines outside the band: a line covers x to x + 1, so with
        // band.left() at 100 one at 99.5 is still drawn.
        if (!std::isfinite(x) || x + 1 < band.left() || x > band.right()) continue;
        painter.fillRect(QRectF(x, band.top(), 1, band.height()), QColor(255, 204, 0));
    }
}

void TimelineTrimGuides::paint(QPainter& painter, const TrimGuideState& state, double pixelsPerSecond,
                               const QRectF& band) {
    const std::vector<double>& times = state.times();
    if (times.empty()) return;
    PerfCounters::countBody("TimelineTrimGuides");
    TimelineAlignmentGuides::paint(painter, times, pixelsPerSecond, band);
}

}  // namespace tavlen
