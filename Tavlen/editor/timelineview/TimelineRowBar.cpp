/*
 * Fills a row's bar either as a plain rectangle, when the exposed strip is clear of the corners
 * and the edges fall on whole device pixels, or as an antialiased rounded path. Both ways leave
 * the painter's opacity and hints as they were.
 */
#include "Tavlen/editor/timelineview/TimelineRowBar.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>

namespace tavlen::TimelineRowBar {

namespace {

// The tolerance absorbs rounding from the scaling: 29.9999999 counts as 30. A value that is not
// finite fails and leads to the rounded path.
bool onWholePixel(double v) { return std::isfinite(v) && std::abs(v - std::round(v)) < 1e-6; }

}  // namespace

void fill(QPainter& painter, const QRectF& bar, double radius, const QRectF& exposed, const QColor& colour,
          double opacity) {
    if (bar.isEmpty()) return;
    // Whole pixels are judged after scaling: at a factor of 1.5 a top of 10 lands on 15 and
    // qualifies, while 11 lands on 16.5 and does not. Rotated or vertically flipped painters take
    // the rounded path.
    const QTransform& t = painter.deviceTransform();
    // A point clear of each corner, for the corner's soft edge.
    const bool straight = !exposed.isNull() && exposed.left() >= bar.left() + radius + 1 &&
                          exposed.right() <= bar.right() - radius - 1 && t.type() <= QTransform::TxScale &&
                          t.m22() > 0 && onWholePixel(bar.top() * t.m22() + t.dy()) &&
                          onWholePixel(bar.bottom() * t.m22() + t.dy());
    if (!straight) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setOpacity(opacity);
        QPainterPath path;
        path.addRoundedRect(bar, radius, radius);
        painter.fillPath(path, colour);
        painter.restore();
        return;
    }
    const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
    const double was = painter.opacity();
    if (smooth) painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setOpacity(opacity);
    painter.fillRect(bar, colour);
    painter.setOpacity(was);
    if (smooth) painter.setRenderHint(QPainter::Antialiasing, true);
}

}  // namespace tavlen::TimelineRowBar
