/*
 * Draws up to two yellow lines through the middle of a canvas. The setters store the size and
 * flags and ask for a repaint only when a value changes; paintEvent() passes them to the static
 * paint(), which needs no widget and also serves callers with their own painter.
 */
#include "Tavlen/editor/canvas/CenterGuideLines.h"

#include <QPainter>

#include <cmath>

namespace tavlen {

CenterGuideLines::CenterGuideLines(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CenterGuideLines::setCanvas(QSizeF canvas) {
    // One non-finite side voids both: QSizeF() is -1 by -1, which the next line raises to 0 by 0.
    // A size of -5 by 300 becomes 0 by 300.
    if (!std::isfinite(canvas.width()) || !std::isfinite(canvas.height())) canvas = QSizeF();
    canvas = canvas.expandedTo(QSizeF(0, 0));
    if (canvas == canvas_) return;
    canvas_ = canvas;
    // The widget takes whole points, while canvas_ keeps the fraction for centring the lines.
    setFixedSize(canvas_.toSize());
    update();
}

void CenterGuideLines::setShowVertical(bool show) {
    if (show == showVertical_) return;
    showVertical_ = show;
    update();
}

void CenterGuideLines::setShowHorizontal(bool show) {
    if (show == showHorizontal_) return;
    showHorizontal_ = show;
    update();
}

void CenterGuideLines::paintEvent(QPaintEvent*) {
    if (!showVertical_ && !showHorizontal_) return;
    QPainter p(this);
    paint(p, QRectF(QPointF(0, 0), canvas_), showVertical_, showHorizontal_);
}

void CenterGuideLines::paint(QPainter& p, const QRectF& area, bool showVertical, bool showHorizontal) {
    const QColor yellow(Qt::yellow);
    const double x = area.x(), y = area.y(), w = area.width(), h = area.height();
    // Each line is one point thick and centred on the canvas middle.
    if (showVertical) p.fillRect(QRectF(x + w * 0.5 - 0.5, y, 1, h), yellow);
    if (showHorizontal) p.fillRect(QRectF(x, y + h * 0.5 - 0.5, w, 1), yellow);
}

}  // namespace tavlen
