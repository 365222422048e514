#pragma once
// Points of the preview canvases turned about a centre. Canvas angles turn clockwise on the
// screen (x towards y, y pointing down), the way items are drawn rotated.

#include <QPointF>

#include <cmath>

namespace tavlen::CanvasRotation {

inline constexpr double kRadiansPerDegree = 0.017453292519943295;

// `v` turned by `degrees`.
inline QPointF rotated(QPointF v, double degrees) {
    const double a = degrees * kRadiansPerDegree, c = std::cos(a), s = std::sin(a);
    return {c * v.x() - s * v.y(), s * v.x() + c * v.y()};
}

// `p` turned back about `center` by `degrees`: where a point on a drawing rotated by
// `degrees` lies on the unrotated drawing.
inline QPointF unrotated(QPointF p, QPointF center, double degrees) {
    return center + rotated(p - center, -degrees);
}

}  // namespace tavlen::CanvasRotation
