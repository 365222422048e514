/*
 * Gives a shape's look at a point of its entrance or exit, the lengths of those two phases, and
 * their saved form. appearance knows nothing of time: its caller supplies the progress, for which
 * fadeWindow gives the phase lengths. One field table serves saving, loading, repair and hashing.
 */
#include "model/timeline/ShapeAnimation.h"
#include "model/timeline/JsonRead.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

std::string_view rawValue(ShapeAnimationKind k) {
    switch (k) {
        case ShapeAnimationKind::none: return "none";
        case ShapeAnimationKind::fade: return "fade";
        case ShapeAnimationKind::pop: return "pop";
        case ShapeAnimationKind::wipe: return "wipe";
        case ShapeAnimationKind::draw: return "draw";
    }
    return "none";
}

ShapeAppearance appearance(ShapeAnimationKind kind, double progress, bool entering) {
    // Finiteness is tested before clamping, so positive infinity counts as 0 and not as 1.
    double p = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    double easeOut = 1 - std::pow(1 - p, 3);
    ShapeAppearance a;
    switch (kind) {
        case ShapeAnimationKind::none: break;
        case ShapeAnimationKind::fade: a.opacity = easeOut; break;
        case ShapeAnimationKind::pop: {
            a.opacity = easeOut;
            double e = easeOut;
            // The direction matters to pop alone; on the way out it follows the plain ease without
            // overshoot.
            if (entering) {
                // Overshoots 1 by about a tenth before settling.
                double u = p - 1;
                // Gives 0 at p = 0 and 1 at p = 1. At p = 0.5 it is about 1.088, which the next
                // step turns into a scale of about 1.018.
                e = 1 + 2.70158 * u * u * u + 1.70158 * u * u;
            }
            a.scale = 0.79 + (1 - 0.79) * e;
            break;
        }
        // Wipe and draw move linearly and leave opacity at 1. The optional stays empty for the
        // other kinds, which tells "no wipe" from "wiped to 0".
        case ShapeAnimationKind::wipe: a.wipe = p; break;
        case ShapeAnimationKind::draw: a.draw = p; break;
    }
    return a;
}

FadeWindow ShapeAnimation::fadeWindow(double duration) const {
    FadeWindow w;
    // A side without an animation counts as 0 even though its stored duration may still be 0.6.
    w.fadeIn = entrance == ShapeAnimationKind::none ? 0 : entranceDuration;
    w.fadeOut = exit == ShapeAnimationKind::none ? 0 : exitDuration;
    return w.clamped(duration);
}

namespace {

const auto& shapeAnimationFields() {
    using R = ShapeAnimation;
    using coding::field;
    // A new member must be listed here to be saved and loaded.
    static const auto t = coding::table(field("entrance", &R::entrance, ShapeAnimationKind::none), field("exit", &R::exit, ShapeAnimationKind::none),
        field("entranceDuration", &R::entranceDuration, 0.6).seconds(),
        field("exitDuration", &R::exitDuration, 0.6).seconds());
    return t;
}

}  // namespace

json::Json ShapeAnimation::toJson() const { return coding::writeRecord(*this, shapeAnimationFields()); }

ShapeAnimation ShapeAnimation::fromJson(const json::Json& j) { return json::readRecord<ShapeAnimation>(j, shapeAnimationFields(), "a shape animation"); }

bool repairNonFinite(ShapeAnimation& value) { return coding::repairFields(value, shapeAnimationFields()); }

}  // namespace tavlen

template <>
std::optional<tavlen::ShapeAnimationKind> tavlen::json::fromRaw<tavlen::ShapeAnimationKind>(
    std::string_view raw) {
    // Compares with the names rawValue gives, so each spelling is written once.
    for (auto k : kAllShapeAnimationKinds)
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}

std::size_t std::hash<tavlen::ShapeAnimation>::operator()(const tavlen::ShapeAnimation& a) const noexcept {
    return tavlen::coding::hashFields(a, tavlen::shapeAnimationFields());
}
