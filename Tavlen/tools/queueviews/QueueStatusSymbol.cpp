/*
 * Paints one of six small marks with QPainter and keeps the spinner turning. setMark() is the one
 * place that changes the mark, and it starts or stops the timer along with it, so the timer runs
 * only while the spinner is shown. Each tick moves angle_ on and asks for a repaint; paintEvent()
 * draws from mark_ and angle_ and changes neither.
 */
#include "Tavlen/tools/queueviews/QueueStatusSymbol.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace tavlen {

QueueStatusSymbol::QueueStatusSymbol(QWidget* parent) : QWidget(parent), turn_(new QTimer(this)) {
    setFixedWidth(16);
    setMinimumHeight(16);
    turn_->setInterval(80);
    connect(turn_, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms make a full turn in 960 ms. A step equals the gap between two
        // spokes, so the spokes keep their places and only the brightness travels round.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void QueueStatusSymbol::setMark(Mark mark) {
    // Setting the same mark again does nothing, so repeated status updates don't restart the
    // timer's interval. The spinner gets through if its timer isn't running, so that it can be
    // started.
    if (mark == mark_ && (mark != Mark::spinner || turn_->isActive())) return;
    mark_ = mark;
    if (mark_ == Mark::spinner) turn_->start();
    else turn_->stop();
    update();
}

bool QueueStatusSymbol::isSpinning() const { return turn_->isActive(); }

void QueueStatusSymbol::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 15-unit square inset by half a unit and centred in the height: a widget 20 high puts its
    // top at 2.5.
    const QRectF box(0.5, (height() - 15) / 2.0, 15, 15);
    const QPointF c = box.center();
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.55f);
    switch (mark_) {
    case Mark::clock: {
        p.setPen(QPen(secondary, 1.4));
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
        p.drawLine(c, c + QPointF(0, -4.5));
        p.drawLine(c, c + QPointF(3.2, 0));
        break;
    }
    case Mark::spinner: {
        // Twelve spokes, the brightest one turning.
        for (int i = 0; i < 12; ++i) {
            QColor ink = palette().color(QPalette::WindowText);
            // Spoke 0 is the faintest at 0.15, spoke 1 the brightest at 0.9, and the rest fade
            // down to about 0.22 at spoke 11. Higher numbers lie further back against the
            // clockwise turn, so the fade trails behind the bright spoke.
            ink.setAlphaF(static_cast<float>(0.15 + 0.75 * ((12 - i) % 12) / 11.0));
            p.save();
            p.translate(c);
            p.rotate(angle_ - i * 30);
            p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -3.2), QPointF(0, -6.5));
            p.restore();
        }
        break;
    }
    case Mark::checkmark: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x34, 0xa8, 0x53));
        p.drawEllipse(box);
        QPainterPath tick(c + QPointF(-3.6, 0.2));
        tick.lineTo(c + QPointF(-1, 2.8));
        tick.lineTo(c + QPointF(3.8, -2.6));
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Without this the green brush would also fill the area the open tick encloses.
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
        break;
    }
    case Mark::failure: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xe0, 0x3b, 0x30));
        p.drawEllipse(box);
        p.setPen(QPen(Qt::white, 1.9, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(0, -4), c + QPointF(0, 1));
        // The round cap of the pen turns this single point into the dot of the exclamation mark.
        p.drawPoint(c + QPointF(0, 3.8));
        break;
    }
    case Mark::slash: {
        p.setPen(QPen(secondary, 1.4));
        const QRectF ring = box.adjusted(1, 1, -1, -1);
        p.drawEllipse(ring);
        p.drawLine(c + QPointF(-4.6, 4.6), c + QPointF(4.6, -4.6));
        break;
    }
    case Mark::document: {
        // A page with its top corner folded down and three lines of text.
        const double left = box.left() + 2.5, right = box.right() - 2.5, top = box.top() + 0.8,
                     bottom = box.bottom() - 0.8, fold = 3.6;
        QPainterPath page(QPointF(left, top));
        page.lineTo(right - fold, top);
        page.lineTo(right, top + fold);
        page.lineTo(right, bottom);
        page.lineTo(left, bottom);
        page.closeSubpath();
        p.setPen(QPen(secondary, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(page);
        QPainterPath corner(QPointF(right - fold, top));
        corner.lineTo(right - fold, top + fold);
        corner.lineTo(right, top + fold);
        p.drawPath(corner);
        p.setPen(QPen(secondary, 1.1, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            const double y = top + 6.2 + i * 2.6;
            // The page runs from x = 3 to 13, so the first two lines span 5 to 11 and the last
            // stops at 9, like the end of a paragraph.
            p.drawLine(QPointF(left + 2, y), QPointF(i == 2 ? right - 4 : right - 2, y));
        }
        break;
    }
    }
}

// No status leads to Mark::document: a row sets that through setMark(), and a later showStatus()
// replaces it.
QueueStatusSymbol::Mark QueueStatusSymbol::markFor(EncodeItem::Status status) {
    using Status = EncodeItem::Status;
    switch (status) {
    case Status::waiting: return Mark::clock;
    case Status::probing:
    case Status::running: return Mark::spinner;
    case Status::finished: return Mark::checkmark;
    case Status::failed: return Mark::failure;
    case Status::cancelled: return Mark::slash;
    }
    // Reached only by a value that is none of the enumerators.
    return Mark::clock;
}

}  // namespace tavlen
