/*
 * Describes the slider rows of shapes and covers as data and works out the warnings and fills of
 * the item sections. ShapeField ties a row to the shape's member: shapeValue reads it and
 * setShapeValue writes it, both in stored units, while a row's scale and unit concern only how the
 * number is displayed. Shapes and texts share one test for animations that outlast their item.
 */
#include "Tavlen/editor/inspector/ItemRules.h"

#include "Tavlen/editor/inspector/SoundRules.h"

#include "Tavlen/media/text/TextAnimationState.h"

#include "model/rules/ItemBlockRules.h"


namespace tavlen::ItemRules {

// The same names and symbols as the timeline's shape blocks.
std::string shapeTitle(ShapeKind kind) { return std::string(ItemBlockRules::shapeName(kind)); }

std::string shapeSymbol(ShapeKind kind) { return std::string(ItemBlockRules::shapeSymbol(kind)); }

bool offersFill(ShapeKind kind) {
    return kind == ShapeKind::rectangle || kind == ShapeKind::square || kind == ShapeKind::circle;
}

ShapeRow lineWidthRow() { return {"Line width", ShapeField::lineWidth, 1, 24, 1, ""}; }

std::vector<ShapeRow> geometryRows(ShapeKind kind) {
    // Sizes are stored as fractions and shown as percentages: with the factor 100, a stored 0.25
    // reads 25% and the range 0.02 to 1 reads 2% to 100%.
    auto size = [](const char* title) { return ShapeRow{title, ShapeField::width, 0.02, 1, 100, "%"}; };
    switch (kind) {
        // A line has no length member of its own; its length is kept in width.
        case ShapeKind::line: return {size("Length"), {"Angle", ShapeField::rotation, -90, 90, 1, "°"}};
        case ShapeKind::rectangle:
            return {size("Width"), {"Height", ShapeField::height, 0.02, 1, 100, "%"}};
        // One row is enough here and for a circle, because setShapeValue copies the width to the
        // height.
        case ShapeKind::square: return {size("Side length")};
        case ShapeKind::circle: return {size("Diameter")};
        case ShapeKind::arc:
            // The sweep stops short of 0 and 360, so it never becomes nothing or a full turn. The
            // start angle is the shape's ordinary rotation under another title.
            return {size("Diameter"), {"Sweep", ShapeField::sweep, 1, 359, 1, "°"},
                    {"Start angle", ShapeField::rotation, -180, 180, 1, "°"}};
        // Covers take their rows from coverRows. The kinds are listed instead of using a default,
        // so a compiler that warns about unhandled enumerators points here when a kind is added.
        case ShapeKind::blur:
        case ShapeKind::mosaic: break;
    }
    return {};
}

std::vector<ShapeRow> coverRows() {
    return {{"Strength", ShapeField::coverAmount, 2, 80, 1, ""},
            {"Width", ShapeField::width, 0.02, 1, 100, "%"},
            {"Height", ShapeField::height, 0.02, 1, 100, "%"}};
}

double shapeValue(const ShapeAnnotation& shape, ShapeField field) {
    switch (field) {
        case ShapeField::lineWidth: return shape.lineWidth;
        case ShapeField::width: return shape.width;
        case ShapeField::height: return shape.height;
        case ShapeField::rotation: return shape.rotationDegrees;
        case ShapeField::sweep: return shape.arcSweep;
        case ShapeField::coverAmount: return shape.coverAmount;
    }
    // Reached only by a value outside the enumerators.
    return 0;
}

// Stores the value unscaled and unclamped; keeping it within the row's range is up to the caller.
void setShapeValue(ShapeAnnotation& shape, ShapeField field, double value) {
    switch (field) {
        case ShapeField::lineWidth: shape.lineWidth = value; break;
        case ShapeField::width: shape.width = value; break;
        case ShapeField::height: shape.height = value; break;
        case ShapeField::rotation: shape.rotationDegrees = value; break;
        case ShapeField::sweep: shape.arcSweep = value; break;
        case ShapeField::coverAmount: shape.coverAmount = value; break;
    }
    // Runs after a write to any field, and the width wins. Setting a circle's width to 0.5 makes
    // its height 0.5 too, while setting its height to 0.7 with a width of 0.4 puts the height back
    // to 0.4.
    if (shape.kind == ShapeKind::square || shape.kind == ShapeKind::circle || shape.kind == ShapeKind::arc)
        shape.height = shape.width;
}

namespace {
// Both lengths overrun the item by more than 5 ms, and the fitted window keeps something.
bool overruns(double in, double out, const FadeWindow& fitted, double duration) {
    // The 5 ms margin keeps rounding from raising a warning when the lengths just fill the item.
    // For a 2 s item, 1.2 s in and 1 s out overrun (2.005 < 2.2), but 1 s and 1 s do not.
    return fitted.fadeIn + fitted.fadeOut > 0 && duration + 0.005 < in + out;
}
}  // namespace

bool shapeAnimationOverruns(const ShapeAnnotation& shape) {
    const ShapeAnimation& a = shape.animation;
    // A length stays stored when its animation is set to none, so it counts only while a kind is
    // chosen.
    const double in = a.entrance != ShapeAnimationKind::none ? a.entranceDuration : 0;
    const double out = a.exit != ShapeAnimationKind::none ? a.exitDuration : 0;
    return overruns(in, out, a.fadeWindow(shape.duration), shape.duration);
}

std::vector<std::string> textAnimationWarnings(const TextOverlay& overlay) {
    const TextAnimation& a = overlay.animation;
    std::vector<std::string> out;
    if ((a.entrance == TextAnimationKind::strokeDraw || a.exit == TextAnimationKind::strokeDraw) &&
        !overlay.style.stroke)
        out.emplace_back("Draw on needs an outline — turn on Outline above.");
    const double in = a.entrance != TextAnimationKind::none ? a.entranceDuration : 0;
    const double outLength = a.exit != TextAnimationKind::none ? a.exitDuration : 0;
    if (overruns(in, outLength, window(a, overlay.duration), overlay.duration))
        out.emplace_back("In and out are longer than this text lasts, so both were shortened to fit.");
    if (usesFocus(a)) {
        // The limits sit slightly inside 0 and 1 so that nearly opaque and nearly clear starts
        // count as well. Anything between them, such as 0.5, gives no warning.
        if (a.focusStartOpacity >= 0.99)
            out.emplace_back("Focus starts fully opaque — like a camera pulling into focus.");
        else if (a.focusStartOpacity <= 0.01)
            out.emplace_back("Focus fades in from nothing, so the camera-focus feel is gone.");
    }
    if (a.emphasis != TextEmphasisKind::none && overlay.duration > 20)
        out.emplace_back("A looping animation on a long text makes exporting slower.");
    return out;
}

SubtitleColor firstColor(const TextFill& fill) {
    if (const auto* g = std::get_if<TextFill::Gradient>(&fill.value)) return g->from;
    // Whatever is not a gradient is read as solid; std::get would throw if the variant held
    // something else.
    return std::get<TextFill::Solid>(fill.value).color;
}

TextFill switchedFill(const TextFill& fill, bool gradient) {
    // A fill already of the wanted kind comes back untouched, which keeps a gradient's second
    // colour and angle. Switching to solid and back does not: red to blue becomes solid red, then
    // red to white at 90°.
    if (gradient == fill.isGradient()) return fill;
    return gradient ? TextFill::gradient(firstColor(fill), SubtitleColor::white, 90) : TextFill::solid(firstColor(fill));
}

// Spells the values out so that a change to NumberRoll's own defaults does not alter what the
// controls show for them.
NumberRoll defaultRoll() {
    NumberRoll r;
    r.from = 0;
    r.to = 100;
    r.fractionDigits = 0;
    r.groupsThousands = true;
    r.style = NumberRollStyle::count;
    r.duration = 1.5;
    r.delay = 0;
    return r;
}

std::string secondsText(double seconds) {
    // With a point whatever the process locale, which Qt takes from the environment.
    return SoundRules::fixed(seconds, 1) + "s";
}

}  // namespace tavlen::ItemRules
