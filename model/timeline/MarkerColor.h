/*
 * Declares the marker colours and ties them to their saved names for the JSON layer, with red as
 * the fallback.
 */
#pragma once
#include "model/timeline/JsonCoding.h"

#include <array>
#include <optional>
#include <string_view>

namespace tavlen {

enum class MarkerColor { red, orange, yellow, green, blue, purple };

// Kept by hand beside the enum: a new colour must be added here and the size raised, or loops over
// the list miss it.
inline constexpr std::array<MarkerColor, 6> kAllMarkerColors{MarkerColor::red,   MarkerColor::orange,
                                                             MarkerColor::yellow, MarkerColor::green,
                                                             MarkerColor::blue,  MarkerColor::purple};

std::string_view rawValue(MarkerColor c);

}  // namespace tavlen

// Declared here so that code including this header uses this specialisation and not the general
// template.
template <>
std::optional<tavlen::MarkerColor> tavlen::json::fromRaw<tavlen::MarkerColor>(std::string_view raw);

template <>
struct tavlen::coding::LenientCodableEnum<tavlen::MarkerColor> {
    static constexpr tavlen::MarkerColor fallbackCase = tavlen::MarkerColor::red;
    static std::optional<tavlen::MarkerColor> fromRawValue(std::string_view raw) {
        return tavlen::json::fromRaw<tavlen::MarkerColor>(raw);
    }
};
