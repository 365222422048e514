/*
 * A see-through overlay that draws a vertical and a horizontal line through the middle of the
 * canvas. The setters store the new state and ask for a repaint only when it differs, and
 * paintEvent draws from that state.
 */
#include "Tavlen/editor/CenterGuideLines.h"

#include <QPainter>

#include <cmath>

namespace tavlen {

CenterGuideLines::CenterGuideLines(QWidget* parent) : QWidget(parent) {
    // Mouse events go to the widgets beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CenterGuideLines::setCanvas(QSizeF canvas) {
    // QSizeF() is -1 by -1, which the next step raises to 0 by 0.
    if (!std::isfinite(canvas.width()) || !std::isfinite(canvas.height())) canvas = QSizeF();
    canvas = canvas.expandedTo(QSizeF(0, 0));
    if (canvas == canvas_) return;
    canvas_ = canvas;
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

// A canvas 100 wide gets its vertical line from 49.5 to 50.5.
void CenterGuideLines::paintEvent(QPaintEvent*) {
    if (!showVertical_ && !showHorizontal_) return;
    QPainter p(this);
    const QColor yellow(Qt::yellow);
    const double w = canvas_.width(), h = canvas_.height();
    // Each line is one point thick and centred on the canvas middle.
    if (showVertical_) p.fillRect(QRectF(w * 0.5 - 0.5, 0, 1, h), yellow);
    if (showHorizontal_) p.fillRect(QRectF(0, h * 0.5 - 0.5, w, 1), yellow);
}

}  // namespace tavlen
