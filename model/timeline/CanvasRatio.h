/*
 * Declares the canvas ratios with their text and size lookups, and hooks them into JSON reading.
 * The specialisation of LenientCodableEnum delegates to fromRaw, so both ways of reading accept
 * the same names.
 */
#pragma once
// Aspect of the render canvas.

#include "model/timeline/JsonCoding.h"
#include "core/media/PixelSize.h"

#include <array>
#include <optional>
#include <string_view>

namespace tavlen {

enum class CanvasRatio { automatic, wide16x9, tall9x16, standard4x3, tall3x4, square };

// A new ratio must be added here as well as to the enum: fromRaw searches this list, so a ratio
// left out could be written but not read back.
inline constexpr std::array<CanvasRatio, 6> kAllCanvasRatios{
    CanvasRatio::automatic, CanvasRatio::wide16x9, CanvasRatio::tall9x16,
    CanvasRatio::standard4x3, CanvasRatio::tall3x4, CanvasRatio::square};

std::string_view rawValue(CanvasRatio r);  // "auto" for CanvasRatio::automatic
std::string_view label(CanvasRatio r);
// The fixed render size; none for automatic, which follows the footage.
std::optional<PixelSize> fixedRenderSize(CanvasRatio r);

}  // namespace tavlen

template <>
std::optional<tavlen::CanvasRatio> tavlen::json::fromRaw<tavlen::CanvasRatio>(std::string_view raw);

template <>
struct tavlen::coding::LenientCodableEnum<tavlen::CanvasRatio> {
    static constexpr tavlen::CanvasRatio fallbackCase = tavlen::CanvasRatio::automatic;
    static std::optional<tavlen::CanvasRatio> fromRawValue(std::string_view raw) {
        return tavlen::json::fromRaw<tavlen::CanvasRatio>(raw);
    }
};
