#pragma once
// One shape's change as the AI asks for it (set_shape, set_shapes): numbers clamped as they
// are read, a new shape made from it or an existing one changed, the kind's geometry rules kept
// after every change, and the shape written back as the AI reads it.
#include "model/timeline/ShapeAnimation.h"
#include "model/timeline/ShapeKind.h"
#include "core/subtitles/SubtitleColor.h"
#include "mcp-kit/JSONValue.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct AIToolArguments;
struct ShapeAnnotation;

struct AIShapeChange {
    std::optional<ShapeKind> kind;
    std::optional<double> start, duration, centerX, centerY, width, height, rotation, sweep;
    std::optional<SubtitleColor> color;
    std::optional<double> lineWidth, strength;
    std::optional<bool> filled, hidden;
    std::optional<ShapeAnimationKind> animationIn, animationOut;
    std::optional<double> animationInDuration, animationOutDuration;

    static AIShapeChange parse(const AIToolArguments& arguments);
    ShapeAnnotation makeShape(double playhead) const;
    void apply(ShapeAnnotation& shape) const;
    bool operator==(const AIShapeChange&) const = default;
};

// "line", "rectangle", "square", "circle", "arc", "blur", "mosaic".
const std::vector<std::string>& shapeKindWords();
mcpkit::JSONValue shapeToolJSON(const ShapeAnnotation& shape, std::size_t idLength);

}  // namespace tavlen
