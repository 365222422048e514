#pragma once
// Points, sizes and rectangles of screen recording, in points or pixels as doubles. A rectangle
// may carry a negative width or height; its min and max edges are those of the area it spans.
#include <cstddef>
#include <functional>

namespace tavlen {

struct ScreenPoint {
    double x = 0;
    double y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

struct ScreenSize {
    double width = 0;
    double height = 0;
    bool operator==(const ScreenSize&) const = default;
};

struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // The rectangle two that do not meet have in common: empty, with an infinite origin.
    static ScreenRect null();

    bool isNull() const;
    // Null, or without area.
    bool isEmpty() const;

    double minX() const;
    double maxX() const;
    double midX() const;
    double minY() const;
    double maxY() const;
    double midY() const;
    ScreenSize size() const { return {width, height}; }

    // The same area with a non-negative width and height.
    ScreenRect standardized() const;
    ScreenRect offsetBy(double dx, double dy) const;

    // Edges belong to the rectangle. A null rectangle contains nothing and lies in none.
    bool contains(const ScreenRect& other) const;
    // A point on the min edges is inside, one on the max edges outside.
    bool contains(const ScreenPoint& p) const;
    // Null when the two share no area (rectangles that only touch do not meet).
    ScreenRect intersection(const ScreenRect& other) const;

    bool operator==(const ScreenRect&) const = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::ScreenPoint> {
    std::size_t operator()(const tavlen::ScreenPoint& p) const noexcept;
};

template <>
struct std::hash<tavlen::ScreenSize> {
    std::size_t operator()(const tavlen::ScreenSize& s) const noexcept;
};

template <>
struct std::hash<tavlen::ScreenRect> {
    std::size_t operator()(const tavlen::ScreenRect& r) const noexcept;
};
