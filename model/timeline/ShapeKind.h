#pragma once
// What a shape draws: a stroked or filled figure, or a cover that hides the picture.

#include "model/timeline/JsonCoding.h"

#include <array>
#include <optional>
#include <string_view>

namespace tavlen {

enum class ShapeKind { line, rectangle, square, circle, arc, blur, mosaic };

inline constexpr std::array<ShapeKind, 7> kAllShapeKinds{
    ShapeKind::line, ShapeKind::rectangle, ShapeKind::square, ShapeKind::circle,
    ShapeKind::arc,  ShapeKind::blur,      ShapeKind::mosaic};

std::string_view rawValue(ShapeKind k);

// Blur and mosaic covers: no outline, never animated.
constexpr bool isObscuring(ShapeKind k) { return k == ShapeKind::blur || k == ShapeKind::mosaic; }
// Square, circle and arc keep their height equal to their width.
constexpr bool keepsSquareAspect(ShapeKind k) {
    return k == ShapeKind::square || k == ShapeKind::circle || k == ShapeKind::arc;
}

}  // namespace tavlen

template <>
std::optional<tavlen::ShapeKind> tavlen::json::fromRaw<tavlen::ShapeKind>(std::string_view raw);

template <>
struct tavlen::coding::LenientCodableEnum<tavlen::ShapeKind> {
    static constexpr tavlen::ShapeKind fallbackCase = tavlen::ShapeKind::rectangle;
    static std::optional<tavlen::ShapeKind> fromRawValue(std::string_view raw) {
        return tavlen::json::fromRaw<tavlen::ShapeKind>(raw);
    }
};
