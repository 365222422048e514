#pragma once
// Entrance and exit animation of a shape, and the animated state it gives at a moment.

#include "model/timeline/FadeWindow.h"
#include "model/timeline/JsonCoding.h"

#include <array>
#include <optional>
#include <string_view>

namespace tavlen {

enum class ShapeAnimationKind { none, fade, pop, wipe, draw };

inline constexpr std::array<ShapeAnimationKind, 5> kAllShapeAnimationKinds{
    ShapeAnimationKind::none, ShapeAnimationKind::fade, ShapeAnimationKind::pop,
    ShapeAnimationKind::wipe, ShapeAnimationKind::draw};

std::string_view rawValue(ShapeAnimationKind k);

// How a shape looks at one moment of its animation.
struct ShapeAppearance {
    double opacity = 1;
    double scale = 1;                // about the centre of the shape's frame
    std::optional<double> wipe;      // visible fraction of the reveal box, from the left
    std::optional<double> draw;      // drawn fraction of the outline

    static ShapeAppearance identity() { return {}; }

    friend bool operator==(const ShapeAppearance&, const ShapeAppearance&) = default;
};

// The appearance of an animation kind at a progress (non-finite acts as 0, clamped to 0...1).
ShapeAppearance appearance(ShapeAnimationKind kind, double progress, bool entering);

struct ShapeAnimation {
    ShapeAnimationKind entrance = ShapeAnimationKind::none;
    ShapeAnimationKind exit = ShapeAnimationKind::none;
    double entranceDuration = 0.6;
    double exitDuration = 0.6;

    bool isNone() const {
        return entrance == ShapeAnimationKind::none && exit == ShapeAnimationKind::none;
    }

    // The fade-in and fade-out lengths for a shape lasting `duration` seconds.
    FadeWindow fadeWindow(double duration) const;

    json::Json toJson() const;
    static ShapeAnimation fromJson(const json::Json& j);

    friend bool operator==(const ShapeAnimation&, const ShapeAnimation&) = default;
};

// Puts each field's default in place of a number that is not finite.
bool repairNonFinite(ShapeAnimation& value);

}  // namespace tavlen

template <>
struct std::hash<tavlen::ShapeAnimation> {
    std::size_t operator()(const tavlen::ShapeAnimation& a) const noexcept;
};

template <>
std::optional<tavlen::ShapeAnimationKind> tavlen::json::fromRaw<tavlen::ShapeAnimationKind>(
    std::string_view raw);

template <>
struct tavlen::coding::LenientCodableEnum<tavlen::ShapeAnimationKind> {
    static constexpr tavlen::ShapeAnimationKind fallbackCase = tavlen::ShapeAnimationKind::none;
    static std::optional<tavlen::ShapeAnimationKind> fromRawValue(std::string_view raw) {
        return tavlen::json::fromRaw<tavlen::ShapeAnimationKind>(raw);
    }
};
