#pragma once
// A colour look on its own layer of the timeline.

#include "model/timeline/ClipMarker.h"
#include "model/timeline/JsonCoding.h"
#include "platform/system/Uuid.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace tavlen {

enum class FilterPreset {
    tealOrange, coldIron, warmSun, flatGrey, nightGold, fadedFilm, coldWhite, mistBlue, inkShadow, neon
};

std::string_view rawValue(FilterPreset p);
// The look's English title (an interface text).
std::string_view title(FilterPreset p);
inline constexpr FilterPreset kAllFilterPresets[] = {
    FilterPreset::tealOrange, FilterPreset::coldIron,  FilterPreset::warmSun,  FilterPreset::flatGrey,
    FilterPreset::nightGold,  FilterPreset::fadedFilm, FilterPreset::coldWhite, FilterPreset::mistBlue,
    FilterPreset::inkShadow,  FilterPreset::neon};

struct FilterClip {
    platform::Uuid id = platform::Uuid::random();
    FilterPreset preset = FilterPreset::tealOrange;
    double strength = 1;
    double timelineStart = 0;
    double duration = 0;
    int layer = 0;
    bool isHidden = false;
    std::vector<ClipMarker> markers;

    // Start at 0 or later, at least 0.2 s long, strength within 0...1.
    void makeSafe();

    json::Json toJson() const;
    static FilterClip fromJson(const json::Json& j);

    friend bool operator==(const FilterClip&, const FilterClip&) = default;
};

// Puts each field's default in place of a number that is not finite, markers included.
bool repairNonFinite(FilterClip& value);

}  // namespace tavlen

template <>
std::optional<tavlen::FilterPreset> tavlen::json::fromRaw<tavlen::FilterPreset>(std::string_view raw);

template <>
struct tavlen::coding::LenientCodableEnum<tavlen::FilterPreset> {
    static constexpr tavlen::FilterPreset fallbackCase = tavlen::FilterPreset::coldIron;
    static std::optional<tavlen::FilterPreset> fromRawValue(std::string_view raw) {
        return tavlen::json::fromRaw<tavlen::FilterPreset>(raw);
    }
};
