/*
 * Builds shape annotations, places them on a canvas, saves and reads them, and hashes them.
 * Positions and sizes are fractions of the canvas, which frame() turns into pixels. Reading goes
 * through the constructor, so a shape from a file gets the same square-aspect rule and cover
 * default as a new one, and the remaining fields are set afterwards.
 */
#include "Tavlen/editor/timeline/ShapeAnnotation.h"
#include "Tavlen/editor/timeline/JsonRead.h"

#include "core/subtitles/SubtitleHashing.h"

namespace tavlen {

namespace {

// Used by both the constructor and fromJson(), so a new shape and a saved one without the field
// start from the same amount.
double coverDefault(ShapeKind kind) { return kind == ShapeKind::mosaic ? 22 : 28; }

// -0 and 0 are equal, so they must hash alike.
double hashable(double d) { return d == 0 ? 0.0 : d; }

}  // namespace

// Kinds that keep a square aspect ignore the given height and store the width in its place.
ShapeAnnotation::ShapeAnnotation(platform::Uuid id_, ShapeKind kind_, double timelineStart_,
                                 double duration_, SubtitleColor color_, double lineWidth_,
                                 double centerX_, double centerY_, double width_, double height_,
                                 double rotationDegrees_)
    : id(id_), kind(kind_), timelineStart(timelineStart_), duration(duration_), color(color_),
      lineWidth(lineWidth_), centerX(centerX_), centerY(centerY_), width(width_),
      height(keepsSquareAspect(kind_) ? width_ : height_), rotationDegrees(rotationDegrees_),
      coverAmount(coverDefault(kind_)) {}

// Returns the top left corner and size in pixels, before rotation. On a 1920x1080 canvas a square
// kind of width 0.25 is 480 by 480, because its height follows the pixel width and not the canvas
// height. Centred at 0.5, 0.5 it starts at 720, 300. A line has height 0, so its y is the centre
// itself.
ShapeRect ShapeAnnotation::frame(double canvasWidth, double canvasHeight) const {
    double w = canvasWidth * width;
    double h = 0;
    if (keepsSquareAspect(kind))
        h = w;
    else if (kind != ShapeKind::line)
        h = canvasHeight * height;
    return {canvasWidth * centerX - w / 2, canvasHeight * centerY - h / 2, w, h};
}

json::Json ShapeAnnotation::toJson() const {
    json::Json j = json::Json::object();
    j["id"] = id.toString();
    j["kind"] = std::string(rawValue(kind));
    j["timelineStart"] = json::finite(timelineStart, "timelineStart");
    j["duration"] = json::finite(duration, "duration");
    j["color"] = json::nested("color", [&] { return color.toJson(); });
    j["lineWidth"] = json::finite(lineWidth, "lineWidth");
    j["centerX"] = json::finite(centerX, "centerX");
    j["centerY"] = json::finite(centerY, "centerY");
    j["width"] = json::finite(width, "width");
    j["height"] = json::finite(height, "height");
    j["rotationDegrees"] = json::finite(rotationDegrees, "rotationDegrees");
    if (isHidden) j["isHidden"] = true;
    if (isFilled) j["isFilled"] = true;
    // Written only for obscuring kinds, as arcSweep is only for arcs. Other kinds lose a changed
    // value on saving and read back the default.
    if (isObscuring(kind)) j["coverAmount"] = json::finite(coverAmount, "coverAmount");
    if (!markers.empty()) j["markers"] = json::encodeArray(markers);
    if (kind == ShapeKind::arc) j["arcSweep"] = json::finite(arcSweep, "arcSweep");
    if (!animation.isNone()) j["animation"] = animation.toJson();
    return j;
}

ShapeAnnotation ShapeAnnotation::fromJson(const json::Json& j) {
    json::requireObject(j, "a shape");
    platform::Uuid id = json::uuidOrRandom(j, "id");
    // Read before the rest because both the height rule in the constructor and the fallback for
    // coverAmount depend on it.
    ShapeKind kind = json::enumOr(j, "kind", ShapeKind::rectangle);
    double start = json::finiteOr(j, "timelineStart", 0);
    double duration = json::finiteOr(j, "duration", 3);
    SubtitleColor color = json::recordOr(j, "color", SubtitleColor::yellow,
                                         [](const json::Json& v) { return SubtitleColor::fromJson(v); });
    double lineWidth = json::finiteOr(j, "lineWidth", 6);
    double cx = json::finiteOr(j, "centerX", 0.5);
    double cy = json::finiteOr(j, "centerY", 0.5);
    double width = json::finiteOr(j, "width", 0.3);
    double height = json::finiteOr(j, "height", 0.2);
    double rotation = json::finiteOr(j, "rotationDegrees", 0);

    ShapeAnnotation s(id, kind, start, duration, color, lineWidth, cx, cy, width, height, rotation);
    s.isHidden = json::boolOr(j, "isHidden", false);
    s.isFilled = json::boolOr(j, "isFilled", false);
    // Replaces the amount the constructor set; a mosaic without the field gets 22, other kinds 28.
    s.coverAmount = json::finiteOr(j, "coverAmount", coverDefault(kind));
    s.markers = json::arrayOf<ClipMarker>(j, "markers");
    s.arcSweep = json::finiteOr(j, "arcSweep", 270);
    s.animation = json::recordOr(j, "animation", ShapeAnimation{},
                                 [](const json::Json& v) { return ShapeAnimation::fromJson(v); });
    return s;
}

}  // namespace tavlen

// Equal shapes must give equal hashes, so a field may be hashed only if equality compares it too.
// Doubles pass through hashable() because 0 and -0 compare equal but differ in their bits.
std::size_t std::hash<tavlen::ShapeAnnotation>::operator()(const tavlen::ShapeAnnotation& s) const noexcept {
    using tavlen::hashCombine;
    std::size_t h = 0;
    hashCombine(h, s.id);
    hashCombine(h, tavlen::rawValue(s.kind));
    for (double d : {s.timelineStart, s.duration, s.color.red, s.color.green, s.color.blue,
                     s.color.opacity, s.lineWidth, s.centerX, s.centerY, s.width, s.height,
                     s.rotationDegrees, s.arcSweep})
        hashCombine(h, tavlen::hashable(d));
    hashCombine(h, s.isHidden);
    hashCombine(h, s.isFilled);
    hashCombine(h, tavlen::hashable(s.coverAmount));
    // The count goes in before the markers, marking how many of the following values belong to
    // them.
    hashCombine(h, s.markers.size());
    for (const auto& m : s.markers) {
        hashCombine(h, m.id);
        hashCombine(h, tavlen::hashable(m.sourceTime));
        hashCombine(h, tavlen::rawValue(m.color));
        hashCombine(h, m.text);
    }
    hashCombine(h, tavlen::rawValue(s.animation.entrance));
    hashCombine(h, tavlen::rawValue(s.animation.exit));
    hashCombine(h, tavlen::hashable(s.animation.entranceDuration));
    hashCombine(h, tavlen::hashable(s.animation.exitDuration));
    return h;
}
