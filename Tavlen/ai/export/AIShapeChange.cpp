/*
 * Carries one shape edit from tool arguments to a ShapeAnnotation, and a shape back to JSON. parse
 * reads each argument into an optional, so whatever the caller did not name stays empty and leaves
 * the shape alone. apply writes the named values and then forces the result to fit the shape's
 * kind. makeShape fills a fresh shape with defaults and ends in the same apply, so new and edited
 * shapes obey the same rules.
 */
#include "Tavlen/ai/export/AIShapeChange.h"

#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/export/AIColorArgument.h"
#include "Tavlen/ai/export/AIExportNumbers.h"
#include "model/timeline/ShapeAnnotation.h"
#include "mcp-kit/MCPVocabulary.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;
namespace vocabulary = mcpkit::MCPVocabulary;

namespace {

// Values out of range are pulled to the nearest limit, not refused: a sweep of 400 becomes 359. A
// missing argument stays empty and does not turn into the lower limit.
std::optional<double> clamped(const AIToolArguments& arguments, std::string_view key, double least, double most) {
    const auto value = arguments.number(key);
    if (!value) return std::nullopt;
    return std::clamp(*value, least, most);
}

// The word's position in the vocabulary list is the index into the kinds, so the two lists must
// keep the same order.
std::optional<ShapeAnimationKind> animation(const AIToolArguments& arguments, std::string_view key) {
    const auto word = arguments.choice(key, vocabulary::shapeAnimations);
    if (!word) return std::nullopt;
    const auto& words = vocabulary::shapeAnimations;
    return kAllShapeAnimationKinds[static_cast<std::size_t>(std::find(words.begin(), words.end(), *word) - words.begin())];
}

double three(double value) { return AIExportNumbers::rounded(value, 3); }

// Brings an angle into the range above -180 up to and including 180: 270 becomes -90, -190 becomes
// 170 and -180 becomes 180. fmod keeps the sign of its input, hence a correction on each side.
// Infinity and NaN give 0.
double wrappedDegrees(double degrees) {
    if (!std::isfinite(degrees)) return 0;
    double r = std::fmod(degrees, 360.0);
    if (r > 180) r -= 360;
    if (r <= -180) r += 360;
    return r;
}

}  // namespace

// Built once, on the first call, in the order of kAllShapeKinds; parse turns a word back into a
// kind by its position here.
const std::vector<std::string>& shapeKindWords() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> out;
        for (ShapeKind kind : kAllShapeKinds) out.emplace_back(rawValue(kind));
        return out;
    }();
    return words;
}

AIShapeChange AIShapeChange::parse(const AIToolArguments& a) {
    AIShapeChange c;
    if (auto word = a.choice("kind", shapeKindWords()))
        c.kind = kAllShapeKinds[static_cast<std::size_t>(
            std::find(shapeKindWords().begin(), shapeKindWords().end(), *word) - shapeKindWords().begin())];
    // An infinite upper limit means that only the lower one applies.
    c.start = clamped(a, "start", 0, INFINITY);
    c.duration = clamped(a, "duration", 0.2, INFINITY);
    c.centerX = clamped(a, "x", 0, 1);
    c.centerY = clamped(a, "y", 0, 1);
    // "length" is another name for the width and is looked at only when "width" is absent.
    c.width = a.member("width") ? clamped(a, "width", 0.02, 1) : clamped(a, "length", 0.02, 1);
    c.height = clamped(a, "height", 0.02, 1);
    c.rotation = a.number("rotation");
    c.sweep = clamped(a, "sweep", 1, 359);
    // A shape's colour cannot be taken away, so an argument that yields no colour is an error and
    // not a removal.
    if (auto text = a.string("color")) {
        auto color = parseColorArgument(*text);
        if (!color) throw AIToolError("A shape needs a colour; \"none\" is not allowed.");
        c.color = *color;
    }
    c.lineWidth = clamped(a, "line_width", 1, 24);
    c.strength = clamped(a, "strength", 2, 80);
    c.filled = a.boolean("filled");
    c.hidden = a.boolean("hidden");
    c.animationIn = animation(a, "animation_in");
    c.animationOut = animation(a, "animation_out");
    c.animationInDuration = clamped(a, "animation_in_duration", 0.1, 5);
    c.animationOutDuration = clamped(a, "animation_out_duration", 0.1, 5);
    return c;
}

// The playhead is used only when the request names no start. Without a kind there is nothing to
// choose default sizes by, so that is refused first.
ShapeAnnotation AIShapeChange::makeShape(double playhead) const {
    if (!kind)
        throw AIToolError("kind is required when adding a shape: line, rectangle, square, circle, arc, blur or mosaic.");
    ShapeAnnotation shape;
    shape.id = platform::Uuid::random();
    shape.kind = *kind;
    shape.timelineStart = start.value_or(playhead);
    shape.duration = 3;
    shape.color = SubtitleColor::yellow;
    shape.lineWidth = 6;
    shape.centerX = 0.5;
    shape.centerY = 0.5;
    // Default sizes depend on the kind and must be in place before apply, which then overwrites
    // the ones the request names.
    if (keepsSquareAspect(*kind)) {
        shape.width = shape.height = 0.2;
    } else if (*kind == ShapeKind::line) {
        shape.width = 0.3;
        shape.height = 0;
    } else {
        shape.width = 0.3;
        shape.height = 0.22;
    }
    shape.rotationDegrees = 0;
    shape.arcSweep = 270;
    shape.isHidden = shape.isFilled = false;
    // Set for every kind, so a shape later changed to blur or mosaic already has a strength.
    shape.coverAmount = *kind == ShapeKind::mosaic ? 22 : 28;
    shape.markers.clear();
    shape.animation = ShapeAnimation{};
    apply(shape);
    return shape;
}

// The named values go in first and the kind's rules run last, on the resulting kind. Changing only
// the kind can therefore alter other fields: a 0.3 x 0.22 rectangle turned into a circle becomes
// 0.3 x 0.3.
void AIShapeChange::apply(ShapeAnnotation& s) const {
    if (kind) s.kind = *kind;
    if (start) s.timelineStart = *start;
    if (duration) s.duration = *duration;
    if (centerX) s.centerX = *centerX;
    if (centerY) s.centerY = *centerY;
    if (width) s.width = *width;
    if (height) s.height = *height;
    if (rotation) s.rotationDegrees = *rotation;
    if (sweep) s.arcSweep = *sweep;
    if (color) s.color = *color;
    if (lineWidth) s.lineWidth = *lineWidth;
    if (strength) s.coverAmount = *strength;
    if (filled) s.isFilled = *filled;
    if (hidden) s.isHidden = *hidden;
    if (animationIn) s.animation.entrance = *animationIn;
    if (animationOut) s.animation.exit = *animationOut;
    if (animationInDuration) s.animation.entranceDuration = *animationInDuration;
    if (animationOutDuration) s.animation.exitDuration = *animationOutDuration;

    // Covering shapes have no animation, so this also discards one named in the same request.
    if (isObscuring(s.kind)) s.animation = ShapeAnimation{};
    // The width decides; a height given for such a shape is overwritten.
    if (keepsSquareAspect(s.kind)) s.height = s.width;
    // A line's angle is cut off at the limits, so 120 becomes 90, while an arc's is wrapped, so
    // 270 becomes -90. The remaining kinds are kept upright.
    if (s.kind == ShapeKind::line)
        s.rotationDegrees = std::clamp(std::isfinite(s.rotationDegrees) ? s.rotationDegrees : 0.0, -90.0, 90.0);
    else if (s.kind == ShapeKind::arc)
        s.rotationDegrees = wrappedDegrees(s.rotationDegrees);
    else
        s.rotationDegrees = 0;
    if (s.kind == ShapeKind::line || s.kind == ShapeKind::arc || isObscuring(s.kind)) s.isFilled = false;
}

// The id is a lower-case prefix of idLength characters; whoever resolves it later has to match on
// a prefix.
JSONValue shapeToolJSON(const ShapeAnnotation& s, std::size_t idLength) {
    JSONValue::Object out;
    out["id"] = lower(s.id.toString()).substr(0, idLength);
    out["kind"] = std::string(rawValue(s.kind));
    out["start"] = three(s.timelineStart);
    // Reported as an end time, although the shape stores a duration: start 2 with duration 3 gives
    // 5. The sum is rounded, not its parts.
    out["end"] = three(s.timelineStart + s.duration);
    out["x"] = three(s.centerX);
    out["y"] = three(s.centerY);
    out["width"] = three(s.width);
    if (isObscuring(s.kind)) {
        out["strength"] = three(s.coverAmount);
        out["height"] = three(s.height);
    } else {
        out["color"] = hexColorString(s.color.red, s.color.green, s.color.blue, s.color.opacity);
        // A filled shape reports "filled" in place of "line_width", so a reader sees one or the
        // other.
        const bool showsFill = s.isFilled && (s.kind == ShapeKind::rectangle || s.kind == ShapeKind::square ||
                                              s.kind == ShapeKind::circle);
        if (showsFill)
            out["filled"] = true;
        else
            out["line_width"] = three(s.lineWidth);
    }
    if (s.kind == ShapeKind::line && std::abs(s.rotationDegrees) > 0.01) out["rotation"] = three(s.rotationDegrees);
    if (s.kind == ShapeKind::arc) {
        out["sweep"] = three(s.arcSweep);
        out["rotation"] = three(s.rotationDegrees);
    }
    // Squares and circles leave the height out because it equals the width; lines and arcs report
    // none either.
    if (s.kind == ShapeKind::rectangle) out["height"] = three(s.height);
    if (s.animation.entrance != ShapeAnimationKind::none) out["animation_in"] = std::string(rawValue(s.animation.entrance));
    if (s.animation.exit != ShapeAnimationKind::none) out["animation_out"] = std::string(rawValue(s.animation.exit));
    if (s.isHidden) out["hidden"] = true;
    return JSONValue(std::move(out));
}

}  // namespace tavlen
