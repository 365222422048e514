#pragma once
// The look of the word being spoken: a fill colour and a size factor.
#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/subtitles/SubtitleColor.h"
#include "core/subtitles/SubtitleValueRange.h"

namespace tavlen {

struct SubtitleTextRange;

struct SubtitleWordHighlight {
    SubtitleColor color;
    double scale = defaultScale;

    static constexpr SubtitleValueRange<double> scaleRange{1.0, 1.3};
    static constexpr double defaultScale = 1.1;

    SubtitleWordHighlight() = default;
    // Stores the colour as given and clamps the scale into scaleRange.
    SubtitleWordHighlight(SubtitleColor color, double scale);

    // ASS override tags without braces, e.g. \1c&H00CCFF&\1a&H00&\fscx110\fscy110.
    std::string assTags() const;
    // Event text with every valid, non-overlapping range (UTF-16) highlighted; line feeds become \N.
    std::string assText(const std::string& text, const std::vector<SubtitleTextRange>& ranges) const;

    // Saved form: "color" then "scale"; the scale is read as stored.
    nlohmann::ordered_json toJson() const;
    static SubtitleWordHighlight fromJson(const nlohmann::ordered_json& json, const std::string& keyPath = {});

    friend bool operator==(const SubtitleWordHighlight&, const SubtitleWordHighlight&) = default;
};

// Puts each field's default in place of a number that is not finite.
bool repairNonFinite(SubtitleWordHighlight& highlight);

}  // namespace tavlen

template <>
struct std::hash<tavlen::SubtitleWordHighlight> {
    std::size_t operator()(const tavlen::SubtitleWordHighlight& h) const noexcept;
};
