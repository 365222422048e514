#include "Tavlen/editor/widgets/FaintDivider.h"

#include <QPainter>

namespace tavlen {

FaintDivider::FaintDivider(QWidget* parent, Shape shape) : QFrame(parent) {
    setFrameShape(shape);
    setFrameShadow(QFrame::Plain);
}

void FaintDivider::paintEvent(QPaintEvent*) {
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(0.15f);
    // Where a plain line frame draws its line: through the middle, the line's width wide.
    const QRect r = frameRect();
    QPainter p(this);
    p.setPen(QPen(ink, lineWidth()));
    if (frameShape() == VLine)
        p.drawLine(QPoint(r.width() / 2, r.y()), QPoint(r.width() / 2, r.y() + r.height()));
    else
        p.drawLine(QPoint(r.x(), r.height() / 2), QPoint(r.x() + r.width(), r.height() / 2));
}

}  // namespace tavlen
