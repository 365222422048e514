/*
 * Builds paths as a flat list of moves, lines, cubic curves and closes, and measures or transforms
 * them point by point. The basic calls append an element and keep the current point and the
 * figure's start in step with it; rectangles, ellipses and arcs are made from those calls. Round
 * shapes share one helper that splits a sweep into cubics and expects the path to stand at the
 * arc's start already.
 */
#include "model/timeline/ShapePath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavlen {

ShapeRect ShapeRect::standardized() const {
    return {minX(), minY(), std::fabs(width), std::fabs(height)};
}

std::optional<ShapeRect> ShapeRect::insetBy(double dx, double dy) const {
    ShapeRect s = standardized();
    ShapeRect r{s.x + dx, s.y + dy, s.width - 2 * dx, s.height - 2 * dy};
    // The negated comparisons reject NaN too. A size of exactly 0 is allowed: a width of 10 inset
    // by 5 gives 0, while 6 gives -2 and no rectangle.
    if (!(r.width >= 0) || !(r.height >= 0) || !std::isfinite(r.x) || !std::isfinite(r.y) ||
        !std::isfinite(r.width) || !std::isfinite(r.height))
        return std::nullopt;
    return r;
}

ShapeTransform ShapeTransform::scale(double factor, ShapePoint about) {
    // Moves the point to the origin, scales there and moves back: factor 2 about (50, 50) takes
    // (60, 50) to (70, 50).
    return translation(-about.x, -about.y)
        .then(scale(factor, factor))
        .then(translation(about.x, about.y));
}

ShapeTransform ShapeTransform::then(const ShapeTransform& n) const {
    // Order matters, because this translation goes through the next transform's scale: a shift by
    // 5 followed by a scale of 2 gives tx = 10, the other way round 5.
    return {a * n.a + b * n.c,      a * n.b + b * n.d,      c * n.a + d * n.c,
            c * n.b + d * n.d,      tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
}

bool ShapeTransform::isFinite() const {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
           std::isfinite(tx) && std::isfinite(ty);
}

void ShapePath::moveTo(ShapePoint p) {
    elements_.push_back({ElementKind::moveTo, {p, {}, {}}});
    figureStart_ = p;
    current_ = p;
}

void ShapePath::lineTo(ShapePoint p) {
    if (!current_) {
        moveTo(p);
        return;
    }
    elements_.push_back({ElementKind::lineTo, {p, {}, {}}});
    current_ = p;
}

void ShapePath::curveTo(ShapePoint c1, ShapePoint c2, ShapePoint end) {
    // Without a current point the curve starts at its first control point.
    if (!current_) moveTo(c1);
    elements_.push_back({ElementKind::curveTo, {c1, c2, end}});
    current_ = end;
}

void ShapePath::close() {
    if (!current_) return;
    elements_.push_back({ElementKind::close, {}});
    // Drawing may go on from here without a new moveTo.
    current_ = figureStart_;
}

void ShapePath::addRect(const ShapeRect& r) {
    // Using the minimum and maximum sides keeps the corner order the same for negative sizes.
    moveTo({r.minX(), r.minY()});
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    close();
}

namespace {

// One cubic per quarter turn at most keeps the radial error below 0.03 %.
void appendArcCurves(ShapePath& path, ShapePoint c, double r, double start, double sweep) {
    // The small subtraction keeps rounding from adding a piece to an exact number of quarter
    // turns. A sweep of 135 degrees gives 1.5, so 2 pieces of 67.5 degrees.
    int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    double step = sweep / pieces;
    // Distance of the control points from the ends along the tangents, about 0.5523 r for a
    // quarter turn.
    double k = 4.0 / 3.0 * std::tan(step / 4) * r;
    double a0 = start;
    for (int i = 0; i < pieces; ++i) {
        // The last piece ends at exactly start + sweep, so rounding from the repeated steps does
        // not move the arc's end.
        double a1 = (i + 1 == pieces) ? start + sweep : a0 + step;
        ShapePoint p0{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
        ShapePoint p1{c.x + r * std::cos(a1), c.y + r * std::sin(a1)};
        ShapePoint c1{p0.x - k * std::sin(a0), p0.y + k * std::cos(a0)};
        ShapePoint c2{p1.x + k * std::sin(a1), p1.y - k * std::cos(a1)};
        path.curveTo(c1, c2, p1);
        a0 = a1;
    }
}

}  // namespace

void ShapePath::addEllipse(const ShapeRect& rect) {
    ShapeRect r = rect.standardized();
    double rx = r.width / 2, ry = r.height / 2;
    ShapePoint c{r.x + rx, r.y + ry};
    // A unit circle's curves, stretched to the ellipse.
    ShapePath unit;
    // The helper adds curves only, so the path must first be put at angle 0.
    unit.moveTo({1, 0});
    appendArcCurves(unit, {0, 0}, 1, 0, 2 * std::numbers::pi);
    unit.close();
    ShapeTransform t{rx, 0, 0, ry, c.x, c.y};
    for (const Element& e : unit.elements_) {
        switch (e.kind) {
        case ElementKind::moveTo: moveTo(t.apply(e.points[0])); break;
        case ElementKind::lineTo: lineTo(t.apply(e.points[0])); break;
        case ElementKind::curveTo:
            curveTo(t.apply(e.points[0]), t.apply(e.points[1]), t.apply(e.points[2]));
            break;
        case ElementKind::close: close(); break;
        }
    }
}

void ShapePath::addArc(ShapePoint center, double radius, double startRadians, double endRadians) {
    double sweep = endRadians - startRadians;
    if (!std::isfinite(sweep) || !std::isfinite(radius)) return;
    // From 350 to 10 degrees the sweep of -340 becomes 20. A positive sweep is kept as it is, even
    // beyond a full turn.
    constexpr double fullTurn = 2 * std::numbers::pi;
    // Running towards increasing angles, an end before the start wraps round once.
    if (sweep < 0) sweep = std::fmod(sweep, fullTurn) + fullTurn;
    ShapePoint first{center.x + radius * std::cos(startRadians),
                     center.y + radius * std::sin(startRadians)};
    if (current_)
        lineTo(first);
    else
        moveTo(first);
    // An empty sweep still leaves the starting point in the path.
    if (sweep == 0) return;
    appendArcCurves(*this, center, radius, startRadians, sweep);
}

ShapePath ShapePath::rect(const ShapeRect& r) {
    ShapePath p;
    p.addRect(r);
    return p;
}

std::optional<ShapePath> ShapePath::applying(const ShapeTransform& t) const {
    if (!t.isFinite()) return std::nullopt;
    auto finite = [](ShapePoint p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    ShapePath out;
    out.elements_.reserve(elements_.size());
    for (const Element& e : elements_) {
        Element m = e;
        // Points an element does not use stay zero; a translation would fill them, and equality
        // compares all three.
        int used = e.kind == ElementKind::curveTo ? 3 : (e.kind == ElementKind::close ? 0 : 1);
        for (int i = 0; i < used; ++i) {
            m.points[i] = t.apply(e.points[i]);
            if (!finite(m.points[i])) return std::nullopt;
        }
        out.elements_.push_back(m);
    }
    // Carried over as well, so that drawing can continue on the copy from the right place.
    if (figureStart_) out.figureStart_ = t.apply(*figureStart_);
    if (current_) out.current_ = t.apply(*current_);
    return out;
}

std::optional<ShapePoint> ShapePath::currentPoint() const { return current_; }

ShapeRect ShapePath::boundingBoxOfPoints() const {
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const Element& e : elements_) {
        int used = e.kind == ElementKind::curveTo ? 3 : (e.kind == ElementKind::close ? 0 : 1);
        for (int i = 0; i < used; ++i) {
            const ShapePoint& p = e.points[i];
            if (!any) {
                // The first point seeds the box; starting from zero would pull the origin into it.
                // As a cubic stays within the hull of its points, the box encloses the curves,
                // though perhaps not tightly.
                x0 = x1 = p.x;
                y0 = y1 = p.y;
                any = true;
            } else {
                x0 = std::min(x0, p.x);
                x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y);
                y1 = std::max(y1, p.y);
            }
        }
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace tavlen
