#pragma once
// A 2-D affine map of row vectors: (x, y) becomes (a·x + c·y + tx, b·x + d·y + ty). The order
// of `then` is the order the steps are applied in, as a picture is placed step by step.
#include <algorithm>
#include <cmath>
#include <optional>

namespace platform::media {

struct MediaRect {
    double x = 0, y = 0, width = 0, height = 0;

    double minX() const { return std::min(x, x + width); }
    double maxX() const { return std::max(x, x + width); }
    double minY() const { return std::min(y, y + height); }
    double maxY() const { return std::max(y, y + height); }
    // The same rectangle with a positive width and height.
    MediaRect standardized() const { return {minX(), minY(), std::fabs(width), std::fabs(height)}; }
    bool isEmpty() const { return !(std::fabs(width) > 0) || !(std::fabs(height) > 0); }

    friend bool operator==(const MediaRect&, const MediaRect&) = default;
};

struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double radians) {
        const double cs = std::cos(radians), sn = std::sin(radians);
        return {cs, sn, -sn, cs, 0, 0};
    }

    // This map followed by `next`.
    AffineTransform then(const AffineTransform& n) const {
        return {a * n.a + b * n.c, a * n.b + b * n.d, c * n.a + d * n.c, c * n.b + d * n.d,
                tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
    }
    double determinant() const { return a * d - b * c; }
    std::optional<AffineTransform> inverted() const {
        const double det = determinant();
        if (!(std::fabs(det) > 0) || !std::isfinite(det)) return std::nullopt;
        return AffineTransform{d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    void map(double x, double y, double& ox, double& oy) const {
        ox = a * x + c * y + tx;
        oy = b * x + d * y + ty;
    }
    // The bounding box of the mapped rectangle.
    MediaRect map(const MediaRect& r) const {
        const double xs[2] = {r.minX(), r.maxX()}, ys[2] = {r.minY(), r.maxY()};
        double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
        for (double x : xs)
            for (double y : ys) {
                double px, py;
                map(x, y, px, py);
                lx = std::min(lx, px), hx = std::max(hx, px), ly = std::min(ly, py), hy = std::max(hy, py);
            }
        return {lx, ly, hx - lx, hy - ly};
    }
    // Linear blend of the six numbers, as a ramp between two transforms does.
    static AffineTransform interpolated(const AffineTransform& p, const AffineTransform& q, double f) {
        auto mix = [f](double u, double v) { return u + (v - u) * f; };
        return {mix(p.a, q.a), mix(p.b, q.b), mix(p.c, q.c), mix(p.d, q.d), mix(p.tx, q.tx), mix(p.ty, q.ty)};
    }

    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

}  // namespace platform::media
