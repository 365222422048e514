/*
 * Maps a symbol name to a few QPainter primitives in a box 8 units square, whose origin draw()
 * moves to the requested place. The helpers set neither pen nor brush, so a branch chooses outline
 * or fill before it calls them.
 */
#include "Tavlen/editor/blocks/ClipBlockSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace tavlen::ClipBlockSymbols {

namespace {

void speaker(QPainter& p) {
    QPolygonF cone{{0, 2.5}, {2, 2.5}, {4.5, 0.5}, {4.5, 7.5}, {2, 5.5}, {0, 5.5}};
    p.drawPolygon(cone);
}

void slash(QPainter& p) { p.drawLine(QPointF(0.5, 0.5), QPointF(7.5, 7.5)); }

}  // namespace

void draw(QPainter& p, std::string_view name, QPointF leftMid, const QColor& color) {
    p.save();
    // With leftMid at (10, 20) the box starts at (10, 16), so y = 4 in the shapes below is the
    // requested centre line.
    p.translate(leftMid.x(), leftMid.y() - size / 2);
    p.setPen(QPen(color, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (name == "photo") {
        p.drawRoundedRect(QRectF(0.5, 1, 7, 6), 1, 1);
        p.setBrush(color);
        p.drawPolygon(QPolygonF{{1.5, 6}, {3.5, 3.5}, {5, 5}, {6, 4}, {7, 6}});
    } else if (name == "speaker.slash") {
        p.setBrush(color);
        speaker(p);
        p.setBrush(Qt::NoBrush);
        slash(p);
    } else if (name == "eye.slash") {
        QPainterPath eye;
        eye.moveTo(0.5, 4);
        // A quadratic curve goes only halfway to its control point: the lids reach y = 1.75 and
        // 6.25, inside the box although the control points lie outside it.
        eye.quadTo(4, -0.5, 7.5, 4);
        eye.quadTo(4, 8.5, 0.5, 4);
        p.drawPath(eye);
        p.drawEllipse(QPointF(4, 4), 1.2, 1.2);
        slash(p);
    } else if (name == "megaphone.fill") {
        p.setBrush(color);
        p.drawPolygon(QPolygonF{{0.5, 3}, {2.5, 3}, {7.5, 0.5}, {7.5, 7.5}, {2.5, 5}, {0.5, 5}});
    } else if (name == "house.fill") {
        p.setBrush(color);
        p.drawPolygon(QPolygonF{{0.5, 4}, {4, 0.5}, {7.5, 4}, {6.5, 4}, {6.5, 7.5}, {1.5, 7.5}, {1.5, 4}});
    } else if (name == "tree.fill") {
        p.setBrush(color);
        p.drawPolygon(QPolygonF{{4, 0.3}, {7.3, 5.5}, {0.7, 5.5}});
        p.drawLine(QPointF(4, 5.5), QPointF(4, 7.7));
    } else if (name == "square.filled.and.line.vertical.and.square") {
        p.setBrush(color);
        p.drawRect(QRectF(0.5, 2.5, 2.5, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(5, 2.5, 2.5, 3));
        p.drawLine(QPointF(4, 0.5), QPointF(4, 7.5));
    }
    // Gives the caller back its transform, pen and brush, for an unknown name too.
    p.restore();
}

}  // namespace tavlen::ClipBlockSymbols
