// How a shape looks at a moment and the outline it is drawn with.
#include "model/timeline/ShapeAnnotation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavlen {

namespace {

constexpr double kDegree = std::numbers::pi / 180;

double clampUnit(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

ShapeAppearance ShapeAnnotation::appearance(double timelineTime) const {
    // Covers stay at the identity even when an animation is stored on them.
    if (animation.isNone() || isObscuring(kind)) return ShapeAppearance::identity();
    // fmax also turns a NaN duration into the floor, so no window ends at NaN.
    double d = std::fmax(duration, 0.0001);
    FadeWindow window = animation.fadeWindow(d);
    // Seconds since the shape's start. The entrance is tested first, so it wins where both windows
    // overlap. The exit runs backwards: with d = 3 and a fadeOut of 1, u = 2.5 gives 0.5, falling
    // to 0 at the end. Times outside the span pass on a negative progress.
    double u = timelineTime - timelineStart;
    if (window.fadeIn > 0 && u < window.fadeIn)
        return tavlen::appearance(animation.entrance, u / window.fadeIn, true);
    if (window.fadeOut > 0 && u > d - window.fadeOut)
        return tavlen::appearance(animation.exit, (d - u) / window.fadeOut, false);
    return ShapeAppearance::identity();
}

ShapeDrawing ShapeAnnotation::path(const ShapeAppearance& a, double w, double h, double s) const {
    ShapeDrawing plan;
    bool filled = showsFill();
    plan.fills = filled;
    plan.lineCap = (kind == ShapeKind::rectangle || kind == ShapeKind::square) ? ShapeLineCap::butt
                                                                               : ShapeLineCap::round;
    plan.opacity = a.opacity;
    double f = a.draw ? *a.draw : 1;
    // The finite test comes first because std::clamp would let a NaN through.
    f = std::isfinite(f) ? clampUnit(f) : 0;

    // The negated comparison also catches a NaN wipe. The early return leaves the path empty, so
    // nothing is drawn.
    bool wipedAway = a.wipe && !(*a.wipe > 0);
    if (wipedAway || (filled && f <= 0)) return plan;

    // A stroke is traced by shortening its outline; a fill needs the whole outline and is revealed
    // by a clip below.
    ShapePath outlinePath = outline(w, h, s, filled ? 1 : f);
    if (a.scale != 1) {
        // Scaling is about the frame's centre. If a scaled point would not be finite, the unscaled
        // outline is kept.
        auto scaled = outlinePath.applying(ShapeTransform::scale(a.scale, ShapePoint{w / 2, h / 2}));
        if (scaled) outlinePath = std::move(*scaled);
    }
    plan.path = std::move(outlinePath);

    auto wipeClip = [&](double v) {
        ShapeRect r = revealBounds(w, h, s);
        // The margins keep the edges of a stroke from being cut, yet the extra width only makes up
        // for the shift to the left, so the moving edge stays exact: a width of 200 at v = 0.25
        // spans -1 to 50.
        return ShapePath::rect({r.x - 1, r.y - 2, r.width * clampUnit(v) + 1, r.height + 4});
    };
    if (a.wipe && *a.wipe < 1) {
        plan.clip = wipeClip(*a.wipe);
    } else if (filled && f < 1) {
        if (kind == ShapeKind::circle) {
            // A clock hand from 12 o'clock reveals the fill.
            ShapePath pie;
            ShapePoint c{w / 2, h / 2};
            pie.moveTo(c);
            // The radius is the frame's whole diagonal, so the pie reaches past every corner. With
            // f = 0.25 it runs from -90 to 0 degrees, the top right quarter.
            pie.addArc(c, std::sqrt(w * w + h * h), -90 * kDegree, (-90 + f * 360) * kDegree);
            pie.close();
            plan.clip = std::move(pie);
        } else {
            plan.clip = wipeClip(f);
        }
    }
    return plan;
}

ShapePath ShapeAnnotation::outline(double w, double h, double s, double f) const {
    ShapePath p;
    if (!(f > 0)) return p;
    // A stroke is centred on its path, so half its width is taken off to keep its outer edge
    // within the frame.
    double inset = showsFill() ? 0 : s / 2;

    auto box = [&] {
        ShapeRect frameBox{0, 0, w, h};
        // The inset stops at half the frame, so a stroke wider than the shape collapses the box to
        // its middle instead of turning it inside out.
        auto b = frameBox.insetBy(std::min(w / 2, inset), std::min(h / 2, inset));
        return b ? *b : ShapeRect{w / 2, h / 2, 0, 0};
    };

    switch (kind) {
        case ShapeKind::line: {
            double theta = rotationDegrees * kDegree;
            // Leaves room at each end for the round cap, which reaches s / 2 past the end point.
            double half = std::max(w / 2 - s / 2, 0.0);
            ShapePoint dir{std::cos(theta), std::sin(theta)};
            ShapePoint start{w / 2 - half * dir.x, h / 2 - half * dir.y};
            ShapePoint end{w / 2 + half * dir.x, h / 2 + half * dir.y};
            p.moveTo(start);
            p.lineTo({start.x + f * (end.x - start.x), start.y + f * (end.y - start.y)});
            break;
        }
        case ShapeKind::rectangle:
        case ShapeKind::square: {
            ShapeRect b = box();
            if (f >= 1)
                p.addRect(b);
            else
                appendRectangleOutline(b, f, p);
            break;
        }
        case ShapeKind::circle: {
            ShapeRect b = box();
            if (f >= 1) {
                p.addEllipse(b);
            } else {
                // With y growing downwards, -90 degrees is the top, and f = 0.25 stops at the
                // right-most point.
                double start = -90 * kDegree;
                p.addArc({b.midX(), b.midY()}, b.width / 2, start, start + f * 360 * kDegree);
            }
            break;
        }
        case ShapeKind::arc: {
            double radius = std::max(std::min(w, h) / 2 - s / 2, 0.0);
            double start = (rotationDegrees - 90) * kDegree;
            // The negated test sends a NaN to 1 as well. A sweep of 270 with f = 0.5 draws 135
            // degrees.
            double sweep = !(arcSweep > 1) ? 1 : std::min(arcSweep, 359.0);
            p.addArc({w / 2, h / 2}, radius, start, start + f * sweep * kDegree);
            break;
        }
        case ShapeKind::blur:
        case ShapeKind::mosaic: break;  // the composition blurs or pixellates the frame instead
    }
    return p;
}

void ShapeAnnotation::appendRectangleOutline(const ShapeRect& b, double fraction, ShapePath& path) {
    // Length still to trace, used up edge by edge. A box of 100 by 50 with fraction 0.4 has 120:
    // the whole top edge, then 20 down the right side.
    double remaining = fraction * 2 * (b.width + b.height);
    ShapePoint corners[5] = {{b.minX(), b.minY()}, {b.maxX(), b.minY()}, {b.maxX(), b.maxY()},
                             {b.minX(), b.maxY()}, {b.minX(), b.minY()}};
    path.moveTo(corners[0]);
    for (int i = 1; i < 5; ++i) {
        ShapePoint from = corners[i - 1], to = corners[i];
        double edge = std::hypot(to.x - from.x, to.y - from.y);
        if (edge <= remaining) {
            path.lineTo(to);
            remaining -= edge;
        } else {
            double t = edge == 0 ? 0 : remaining / edge;
            path.lineTo({from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)});
            return;
        }
    }
}

ShapeRect ShapeAnnotation::revealBounds(double w, double h, double s) const {
    if (kind != ShapeKind::line) return {0, 0, w, h};
    double theta = rotationDegrees * kDegree;
    // Half extents of a bar w long and s thick, turned by theta. The frame's own height would not
    // do, since a turned line leaves it: w = 100 and s = 10 at 90 degrees give a box 10 wide and
    // 100 high.
    double gx = std::fabs(w / 2 * std::cos(theta)) + std::fabs(s / 2 * std::sin(theta));
    double gy = std::fabs(w / 2 * std::sin(theta)) + std::fabs(s / 2 * std::cos(theta));
    return {w / 2 - gx, h / 2 - gy, 2 * gx, 2 * gy};
}

}  // namespace tavlen
