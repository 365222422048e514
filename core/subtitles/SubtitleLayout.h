#pragma once
// Placement of one block of burned-in subtitles: margins and a font scale,
// in pixels of the 1080-line play resolution.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/subtitles/SubtitleValueRange.h"

namespace tavlen {

struct SubtitleLayout {
    std::int64_t marginLeft = 0;
    std::int64_t marginRight = 0;
    std::int64_t marginBottom = 0;
    double fontScale = 1;

    static constexpr SubtitleValueRange<double> fontScaleRange{0.3, 3};

    SubtitleLayout() = default;
    // Negative margins become 0; the scale is clamped into fontScaleRange (NaN stays NaN).
    SubtitleLayout(std::int64_t marginLeft, std::int64_t marginRight, std::int64_t marginBottom,
                   double fontScale);

    // Saved form: all four keys, read as stored (no clamping).
    nlohmann::ordered_json toJson() const;
    static SubtitleLayout fromJson(const nlohmann::ordered_json& json, const std::string& keyPath = {});

    friend bool operator==(const SubtitleLayout&, const SubtitleLayout&) = default;
};

// Puts each field's default in place of a number that is not finite.
bool repairNonFinite(SubtitleLayout& layout);

}  // namespace tavlen

template <>
struct std::hash<tavlen::SubtitleLayout> {
    std::size_t operator()(const tavlen::SubtitleLayout& l) const noexcept;
};
