#include "Tavlen/editor/timelineview/TimelineDropPlaceholder.h"

#include "Tavlen/media/perf/PerfCounters.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>

namespace tavlen {

QColor TimelineDropPlaceholder::dropTint(AppTheme theme) {
    // The desktop's teal: the same in light and dark palettes.
    return theme == AppTheme::classic ? QColor(48, 176, 199) : AppThemes::accentColor(theme);
}

void TimelineDropPlaceholder::paint(QPainter& painter, AppTheme theme) const {
    PerfCounters::countBody("TimelineDropPlaceholder");
    const double width = std::max((span.end - span.start) * pps, 4.0);
    const QRectF frame(span.start * pps, y, width, height);
    const QColor tint = dropTint(theme);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tint;
    fill.setAlphaF(0.18f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, 4, 4);
    // The outline lies inside the frame: inset by half the line width.
    QPen pen(tint, 1.5);
    pen.setDashPattern({5 / 1.5, 3 / 1.5});  // Qt measures dashes in line widths
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame.adjusted(0.75, 0.75, -0.75, -0.75), 3.25, 3.25);
    painter.restore();
}

}  // namespace tavlen
