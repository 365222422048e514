/*
 * Marks where text dropped on the timeline will go. mark chooses the shape and rectangle from the
 * row layouts, and paint draws it: an outline around an existing row, or a thin bar when the row
 * does not exist yet.
 */
#include "Tavlen/editor/timelineview/TextRowDropIndicator.h"

#include "Tavlen/editor/timelineview/TimelineDropPlaceholder.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QPainter>
#include <QPainterPath>

namespace tavlen::TextRowDropIndicator {

std::pair<Mark, QRectF> mark(std::optional<int> row, const std::vector<TimelineRowLayout>& layouts, double width) {
    // This must come first: an empty row would compare equal to the empty textRow of a layout that
    // is not a text row.
    if (!row) return {Mark::none, {}};
    for (const TimelineRowLayout& layout : layouts)
        if (layout.spec.textRow == row) return {Mark::outline, QRectF(0, layout.minY, width, layout.spec.height)};
    // No layout has that row, so a bar 3 high goes at the first listed text row, from 2 above its
    // top edge to 1 below.
    for (const TimelineRowLayout& layout : layouts)
        if (layout.spec.textRow) return {Mark::line, QRectF(0, layout.minY - 2, width, 3)};
    return {Mark::none, {}};
}

void paint(QPainter& painter, AppTheme theme, std::optional<int> row, const std::vector<TimelineRowLayout>& layouts,
           double width) {
    if (!row) return;
    PerfCounters::countBody("TextRowDropIndicator");
    const auto [kind, rect] = mark(row, layouts, width);
    if (kind == Mark::none) return;
    const QColor accent = TimelineDropPlaceholder::dropTint(theme);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (kind == Mark::outline) {
        // Stroked inside the border: inset by half the 2-point line.
        painter.setPen(QPen(accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), 4, 4);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawRoundedRect(rect, 1.5, 1.5);
    }
    painter.restore();
}

}  // namespace tavlen::TextRowDropIndicator
