#include "model/timeline/ShapeAnnotation.h"
#include "model/timeline/Limit.h"
#include "core/coding/TimeLimit.h"
#include "model/timeline/JsonRead.h"
#include "model/timeline/TimelineHashing.h"

#include <cmath>


namespace tavlen {

namespace {

double coverDefault(ShapeKind kind) { return kind == ShapeKind::mosaic ? 22 : 28; }

}  // namespace

ShapeAnnotation::ShapeAnnotation(platform::Uuid id_, ShapeKind kind_, double timelineStart_,
                                 double duration_, SubtitleColor color_, double lineWidth_,
                                 double centerX_, double centerY_, double width_, double height_,
                                 double rotationDegrees_)
    : id(id_), kind(kind_), timelineStart(timelineStart_), duration(duration_), color(color_),
      lineWidth(lineWidth_), centerX(centerX_), centerY(centerY_), width(width_),
      height(keepsSquareAspect(kind_) ? width_ : height_), rotationDegrees(rotationDegrees_),
      coverAmount(coverDefault(kind_)) {}

ShapeRect ShapeAnnotation::frame(double canvasWidth, double canvasHeight) const {
    double w = canvasWidth * width;
    double h = 0;
    if (keepsSquareAspect(kind))
        h = w;
    else if (kind != ShapeKind::line)
        h = canvasHeight * height;
    return {canvasWidth * centerX - w / 2, canvasHeight * centerY - h / 2, w, h};
}

namespace {

platform::Uuid newId(const ShapeAnnotation&) { return platform::Uuid::random(); }
double coverDefaultOf(const ShapeAnnotation& s) { return coverDefault(s.kind); }
bool coversPicture(const ShapeAnnotation& s) { return isObscuring(s.kind); }
bool isArc(const ShapeAnnotation& s) { return s.kind == ShapeKind::arc; }
bool isAnimated(const ShapeAnnotation& s) { return !s.animation.isNone(); }
// A shape's numbers are taken as stored: a size, a length or a stroke of 0 or less, a start
// before the timeline's and a rotation of several turns draw as the outline says (or not at
// all). Held is only what nothing could draw or play: a time past the bound, a size or a
// stroke that no frame can hold, and a turn past the whole degrees a double tells apart.
double turnWithinWholeDegrees(double degrees) {
    constexpr double wholeDegrees = 9007199254740992.0;  // 2^53
    return std::isfinite(degrees) && std::fabs(degrees) > wholeDegrees ? std::fmod(degrees, 360.0) : degrees;
}
// A length past the bound either way is damage, and reads as a new shape's.
double savedSpan(double seconds) {
    if (!std::isfinite(seconds)) return seconds;
    return std::fabs(seconds) > TimeLimit::maximumSeconds ? 3.0 : seconds;
}

// The cover amount is saved for covers only and the sweep for arcs only; a cover amount
// read from nothing follows the kind. A sweep is kept as saved: it is an extent, not an
// angle, and the outline draws any finite one within 1 to 359 degrees.
const auto& shapeFields() {
    using R = ShapeAnnotation;
    using coding::field;
    using coding::Write;
    static const auto t = coding::table(
        field("id", &R::id).defaultFrom(newId), field("kind", &R::kind, ShapeKind::rectangle),
        field("timelineStart", &R::timelineStart).clampedBy(TimeLimit::savedWithinLimit),
        field("duration", &R::duration, 3.0).clampedBy(savedSpan),
        field("color", &R::color, SubtitleColor::yellow), field("lineWidth", &R::lineWidth, 6.0).clampedBy(offsetWithinTenFrames),
        field("centerX", &R::centerX, 0.5).clampedBy(withinHundredFrames),
        field("centerY", &R::centerY, 0.5).clampedBy(withinHundredFrames),
        field("width", &R::width, 0.3).clampedBy(withinHundredFrames),
        field("height", &R::height, 0.2).clampedBy(withinHundredFrames), field("rotationDegrees", &R::rotationDegrees).clampedBy(turnWithinWholeDegrees),
        field("isHidden", &R::isHidden).writtenWhen(Write::whenTrue),
        field("isFilled", &R::isFilled).writtenWhen(Write::whenTrue),
        field("coverAmount", &R::coverAmount).defaultFrom(coverDefaultOf).clampedBy(pixelsWithinTenFrames).writtenOnlyIf(coversPicture),
        field("markers", &R::markers).writtenWhen(Write::whenNotEmpty),
        field("arcSweep", &R::arcSweep, 270.0).writtenOnlyIf(isArc),
        field("animation", &R::animation).writtenOnlyIf(isAnimated));
    return t;
}

}  // namespace

json::Json ShapeAnnotation::toJson() const { return coding::writeRecord(*this, shapeFields()); }

ShapeAnnotation ShapeAnnotation::fromJson(const json::Json& j) {
    ShapeAnnotation s = json::readRecord<ShapeAnnotation>(j, shapeFields(), "a shape");
    if (keepsSquareAspect(s.kind)) s.height = s.width;
    return s;
}

bool repairNonFinite(ShapeAnnotation& value) { return coding::repairFields(value, shapeFields()); }
bool hasNonFinite(const ShapeAnnotation& value) { return coding::hasNonFiniteFields(value, shapeFields()); }

}  // namespace tavlen

std::size_t std::hash<tavlen::ShapeAnnotation>::operator()(const tavlen::ShapeAnnotation& s) const noexcept {
    return tavlen::coding::hashFields(s, tavlen::shapeFields());
}
