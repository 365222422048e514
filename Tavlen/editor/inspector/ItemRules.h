#pragma once
// The view-free rules of the shape, cover, look and text sections: which rows a shape kind
// gets and over which ranges, when an animation's lengths overrun the item, the warnings of a
// text animation, the fill a fill switch gives, and the roll shown for an overlay without one.
#include "model/timeline/FilterClip.h"
#include "model/timeline/ShapeAnnotation.h"
#include "model/timeline/TextOverlay.h"

#include <string>
#include <vector>

namespace tavlen::ItemRules {

// A slider row of a shape: stored range, the factor the row shows it with, and its unit.
enum class ShapeField { lineWidth, width, height, rotation, sweep, coverAmount };
struct ShapeRow {
    std::string title;  // an interface text
    ShapeField field;
    double lower, upper, scale;
    std::string unit;
    friend bool operator==(const ShapeRow&, const ShapeRow&) = default;
};

// The kind's name and symbol in the header.
std::string shapeTitle(ShapeKind kind);
std::string shapeSymbol(ShapeKind kind);
// "Filled" is offered to rectangles, squares and circles only.
bool offersFill(ShapeKind kind);
// The geometry rows of a drawn kind, in order ("Line width" not included).
std::vector<ShapeRow> geometryRows(ShapeKind kind);
ShapeRow lineWidthRow();
// Strength, width and height of a cover.
std::vector<ShapeRow> coverRows();
double shapeValue(const ShapeAnnotation& shape, ShapeField field);
// Sets the field; a square, circle or arc keeps its height equal to its width.
void setShapeValue(ShapeAnnotation& shape, ShapeField field, double value);

// The requested in and out lengths overrun the item by more than 5 ms while something of the
// fitted window is left.
bool shapeAnimationOverruns(const ShapeAnnotation& shape);
// The English warnings of a text animation, in their fixed order.
std::vector<std::string> textAnimationWarnings(const TextOverlay& overlay);

// The fill after the Solid/Gradient switch: a gradient starts from the fill's first colour to
// white at 90°, a solid keeps the first colour.
TextFill switchedFill(const TextFill& fill, bool gradient);
SubtitleColor firstColor(const TextFill& fill);

// What the number roll controls show for an overlay without a roll.
NumberRoll defaultRoll();
// A look's or an item's length: "%.1fs".
std::string secondsText(double seconds);

}  // namespace tavlen::ItemRules
