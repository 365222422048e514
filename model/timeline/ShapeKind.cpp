/*
 * Turns shape kinds into their text names and back: reading compares the text with rawValue of
 * each entry in kAllShapeKinds, so a new kind needs both a case here and an entry in that array.
 */
#include "model/timeline/ShapeKind.h"
#include "model/timeline/JsonRead.h"

namespace tavlen {

std::string_view rawValue(ShapeKind k) {
    switch (k) {
        case ShapeKind::line: return "line";
        case ShapeKind::rectangle: return "rectangle";
        case ShapeKind::square: return "square";
        case ShapeKind::circle: return "circle";
        case ShapeKind::arc: return "arc";
        case ShapeKind::blur: return "blur";
        case ShapeKind::mosaic: return "mosaic";
    }
    return "rectangle";
}

}  // namespace tavlen

template <>
std::optional<tavlen::ShapeKind> tavlen::json::fromRaw<tavlen::ShapeKind>(std::string_view raw) {
    for (auto k : kAllShapeKinds)
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}
