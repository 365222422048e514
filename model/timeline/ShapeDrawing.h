#pragma once
// The drawing plan of a shape at one moment: what to fill or stroke, how, and where.

#include "model/timeline/ShapePath.h"

#include <optional>

namespace tavlen {

enum class ShapeLineCap { butt, round };

struct ShapeDrawing {
    ShapePath path;                 // in the frame's coordinates, already scaled
    bool fills = false;             // fill with the shape's colour, else stroke
    ShapeLineCap lineCap = ShapeLineCap::round;
    std::optional<ShapePath> clip;  // drawing is limited to its inside when present
    double opacity = 1;

    friend bool operator==(const ShapeDrawing&, const ShapeDrawing&) = default;
};

}  // namespace tavlen
