#pragma once
// A drawn overlay on the timeline's picture (line, rectangle, square, circle, arc) or a
// blur or mosaic cover, with its own time span, canvas geometry, markers and animation.
// Centres and sizes are fractions of the canvas; y grows downwards; angles turn clockwise.

#include "model/timeline/ClipMarker.h"
#include "model/timeline/JsonCoding.h"
#include "model/timeline/ShapeAnimation.h"
#include "model/timeline/ShapeDrawing.h"
#include "model/timeline/ShapeKind.h"
#include "model/timeline/ShapePath.h"
#include "core/subtitles/SubtitleColor.h"
#include "platform/system/Uuid.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace tavlen {

struct ShapeAnnotation {
    platform::Uuid id = platform::Uuid::random();
    ShapeKind kind = ShapeKind::rectangle;
    double timelineStart = 0;
    double duration = 3;
    SubtitleColor color = SubtitleColor::yellow;
    double lineWidth = 6;        // pixels of a 1080-pixel-high frame
    double centerX = 0.5;
    double centerY = 0.5;
    double width = 0.3;
    double height = 0.2;         // equals width for the square-aspect kinds
    double rotationDegrees = 0;  // direction of a line, start of an arc
    double arcSweep = 270;       // degrees, drawn within 1...359
    bool isHidden = false;
    bool isFilled = false;
    double coverAmount = 28;     // blur radius or mosaic cell, pixels of a 1080-pixel-high frame
    std::vector<ClipMarker> markers;
    ShapeAnimation animation;

    // What an empty saved object reads as: a rectangle with a new id.
    ShapeAnnotation() = default;
    // A new shape: the height follows the width for the square-aspect kinds; the arc
    // sweep, flags, markers and animation start at their defaults and the cover
    // amount at 22 for a mosaic and 28 otherwise.
    ShapeAnnotation(platform::Uuid id, ShapeKind kind, double timelineStart, double duration,
                    SubtitleColor color, double lineWidth, double centerX, double centerY,
                    double width, double height, double rotationDegrees);

    // Moves every marker `by` seconds earlier against the start (a start trimmed later by
    // `by` keeps the markers where they were on the timeline).
    void shiftMarkers(double by) {
        if (by != 0)
            for (ClipMarker& m : markers) m.sourceTime -= by;
    }

    // Filled instead of stroked; a line or an arc is always stroked.
    bool showsFill() const {
        return isFilled && kind != ShapeKind::line && kind != ShapeKind::arc;
    }

    // The unrotated frame on a canvas of the given size, origin at the top-left.
    ShapeRect frame(double canvasWidth, double canvasHeight) const;

    // The animated state at a timeline time.
    ShapeAppearance appearance(double timelineTime) const;
    // The drawing plan for an appearance, a frame of w × h and a stroke of lineWidth pixels.
    ShapeDrawing path(const ShapeAppearance& appearance, double w, double h, double lineWidth) const;
    // The outline in frame coordinates, with `drawn` of it (0...1) traced.
    ShapePath outline(double w, double h, double lineWidth, double drawn) const;
    // Adds the first `fraction` of the box's perimeter, clockwise from the top-left corner.
    static void appendRectangleOutline(const ShapeRect& box, double fraction, ShapePath& path);
    // The box a wipe or draw clip spans.
    ShapeRect revealBounds(double w, double h, double lineWidth) const;

    json::Json toJson() const;
    static ShapeAnnotation fromJson(const json::Json& j);

    friend bool operator==(const ShapeAnnotation&, const ShapeAnnotation&) = default;
};

// Puts each field's default in place of a number that is not finite (the cover amount's
// follows the kind).
bool repairNonFinite(ShapeAnnotation& value);
bool hasNonFinite(const ShapeAnnotation& value);

}  // namespace tavlen

template <>
struct std::hash<tavlen::ShapeAnnotation> {
    std::size_t operator()(const tavlen::ShapeAnnotation& s) const noexcept;
};
