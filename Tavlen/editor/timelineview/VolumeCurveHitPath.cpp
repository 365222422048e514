/*
 * Builds the pointer's hit area for a volume line from its samples and handles; without samples
 * just the handle circles remain, and without either the path is empty.
 */
#include "Tavlen/editor/timelineview/VolumeCurveHitPath.h"

#include <QPainterPathStroker>

namespace tavlen::VolumeCurveSampling {

QPainterPath hitPath(const std::vector<LinePoint>& line, const std::vector<HandlePoint>& handles) {
    QPainterPath polyline;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const QPointF p(line[i].x, line[i].y);
        if (i == 0)
            polyline.moveTo(p);
        else
            polyline.lineTo(p);
    }
    QPainterPathStroker stroker;
    stroker.setWidth(10);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(10);
    QPainterPath area = line.empty() ? QPainterPath() : stroker.createStroke(polyline);
    for (const HandlePoint& h : handles) {
        QPainterPath circle;
        circle.addEllipse(QPointF(h.x, h.y), 7, 7);
        area = area.united(circle);
    }
    // With winding fill, places where the stroke overlaps itself stay inside the area; the default
    // odd-even rule could leave holes there.
    area.setFillRule(Qt::WindingFill);
    return area;
}

}  // namespace tavlen::VolumeCurveSampling
