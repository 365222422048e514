#pragma once
// A small 2-D path value for shape outlines and clips. Rectangles, ellipses and
// arcs are stored as the lines and cubic curves that draw them, so a path can be
// copied under any affine transform exactly and handed to any renderer
// (QPainterPath in the preview, an image writer in the export) element by element.
#include <array>
#include <optional>
#include <vector>

namespace tavlen {

struct ShapePoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const ShapePoint&, const ShapePoint&) = default;
};

// Origin at the top-left, y growing downwards.
struct ShapeRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return width < 0 ? x + width : x; }
    double maxX() const { return width < 0 ? x : x + width; }
    double minY() const { return height < 0 ? y + height : y; }
    double maxY() const { return height < 0 ? y : y + height; }
    double midX() const { return (minX() + maxX()) / 2; }
    double midY() const { return (minY() + maxY()) / 2; }

    // The same rectangle with non-negative width and height.
    ShapeRect standardized() const;
    // Shrinks each side by dx and dy (negative grows); none when the result would have a
    // negative or non-finite width or height.
    std::optional<ShapeRect> insetBy(double dx, double dy) const;

    friend bool operator==(const ShapeRect&, const ShapeRect&) = default;
};

// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct ShapeTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static ShapeTransform translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    static ShapeTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Scales by `factor` about the point (cx, cy).
    static ShapeTransform scale(double factor, ShapePoint about);

    // This transform followed by `next`.
    ShapeTransform then(const ShapeTransform& next) const;
    ShapePoint apply(ShapePoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    bool isFinite() const;

    friend bool operator==(const ShapeTransform&, const ShapeTransform&) = default;
};

class ShapePath {
public:
    enum class ElementKind { moveTo, lineTo, curveTo, close };

    // moveTo and lineTo use points[0]; curveTo uses two control points and the end point.
    struct Element {
        ElementKind kind = ElementKind::moveTo;
        std::array<ShapePoint, 3> points{};
        friend bool operator==(const Element&, const Element&) = default;
    };

    void moveTo(ShapePoint p);
    // Starts a figure at p when the path has no current point yet.
    void lineTo(ShapePoint p);
    void curveTo(ShapePoint control1, ShapePoint control2, ShapePoint end);
    void close();

    // A closed figure: top-left, top-right, bottom-right, bottom-left.
    void addRect(const ShapeRect& r);
    // A closed ellipse inscribed in r, starting at its right-most point.
    void addEllipse(const ShapeRect& r);
    // A circular arc from startRadians towards increasing angles (clockwise on a
    // y-down screen) to endRadians. Joins the current point with a line to the arc's
    // start, or starts a new figure there when there is no current point.
    void addArc(ShapePoint center, double radius, double startRadians, double endRadians);

    static ShapePath rect(const ShapeRect& r);

    // A copy with every point transformed; none when the transform or a result is not finite.
    std::optional<ShapePath> applying(const ShapeTransform& t) const;

    bool isEmpty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }
    // The end point of the last element (the start of the figure after a close).
    std::optional<ShapePoint> currentPoint() const;
    // The box of every point of the path, control points included; a zero box when empty.
    ShapeRect boundingBoxOfPoints() const;

    friend bool operator==(const ShapePath&, const ShapePath&) = default;

private:
    std::vector<Element> elements_;
    std::optional<ShapePoint> figureStart_;
    std::optional<ShapePoint> current_;
};

}  // namespace tavlen
