/*
 * Builds an icon outline in 16-unit design coordinates, mapping each point through one scale and
 * one offset.
 */
#include "model/timeline/TimelineMagnetSymbol.h"

#include <algorithm>

namespace tavlen::TimelineMagnetSymbol {

ShapePath path(const ShapeRect& in) {
    const ShapeRect r = in.standardized();
    const double s = std::min(r.width, r.height) * 0.0625;
    ShapePath p;
    // The negated test also catches a NaN scale, which gives an empty path.
    if (!(s > 0)) return p;
    // A 32 x 20 rectangle gives s = 1.25 and a margin of 6 left and right.
    const double ox = r.midX() - 8 * s, oy = r.midY() - 8 * s;
    auto pt = [&](double x, double y) { return ShapePoint{ox + x * s, oy + y * s}; };
    // A U-shaped magnet, arms pointing up.
    p.moveTo(pt(3, 2));
    p.lineTo(pt(3, 9));
    p.curveTo(pt(3, 15.7), pt(13, 15.7), pt(13, 9));
    p.lineTo(pt(13, 2));
    p.lineTo(pt(9.5, 2));
    p.lineTo(pt(9.5, 9));
    p.curveTo(pt(9.5, 11), pt(6.5, 11), pt(6.5, 9));
    p.lineTo(pt(6.5, 2));
    p.close();
    // Pole tips, visible when stroked.
    p.moveTo(pt(3, 5));
    p.lineTo(pt(6.5, 5));
    p.moveTo(pt(9.5, 5));
    p.lineTo(pt(13, 5));
    return p;
}

}  // namespace tavlen::TimelineMagnetSymbol
