/*
 * Names the filter presets, keeps an edited look within usable limits and converts looks to and
 * from JSON. A preset is saved as the text from rawValue(), and fromRaw() finds it again by
 * comparing that text with each listed preset.
 */
#include "Tavlen/editor/timeline/FilterClip.h"
#include "Tavlen/editor/timeline/JsonRead.h"

#include <algorithm>

namespace tavlen {

namespace {
// fromRaw() searches this list, so a new preset must be added here as well as in rawValue(), or
// its saved name will not be recognised.
constexpr std::array<FilterPreset, 10> kAllPresets{
    FilterPreset::tealOrange, FilterPreset::coldIron,  FilterPreset::warmSun,   FilterPreset::flatGrey,
    FilterPreset::nightGold,  FilterPreset::fadedFilm, FilterPreset::coldWhite, FilterPreset::mistBlue,
    FilterPreset::inkShadow,  FilterPreset::neon};
}

// These strings are the saved form; changing one stops existing files from matching it.
std::string_view rawValue(FilterPreset p) {
    switch (p) {
        case FilterPreset::tealOrange: return "tealOrange";
        case FilterPreset::coldIron: return "coldIron";
        case FilterPreset::warmSun: return "warmSun";
        case FilterPreset::flatGrey: return "flatGrey";
        case FilterPreset::nightGold: return "nightGold";
        case FilterPreset::fadedFilm: return "fadedFilm";
        case FilterPreset::coldWhite: return "coldWhite";
        case FilterPreset::mistBlue: return "mistBlue";
        case FilterPreset::inkShadow: return "inkShadow";
        case FilterPreset::neon: return "neon";
    }
    return "tealOrange";
}

// Limits are applied to the clip in place: a start of -2 becomes 0 and a strength of 1.4 becomes
// 1.
void FilterClip::makeSafe() {
    if (timelineStart < 0) timelineStart = 0;
    // The negated test also turns a duration that is not a number into 0.2.
    if (!(duration >= 0.2)) duration = 0.2;
    strength = std::clamp(strength, 0.0, 1.0);
}

json::Json FilterClip::toJson() const {
    json::Json j = json::Json::object();
    j["id"] = id.toString();
    j["preset"] = std::string(rawValue(preset));
    j["strength"] = json::finite(strength, "strength");
    j["timelineStart"] = json::finite(timelineStart, "timelineStart");
    j["duration"] = json::finite(duration, "duration");
    j["layer"] = layer;
    j["isHidden"] = isHidden;
    if (!markers.empty()) j["markers"] = json::encodeArray(markers);
    return j;
}

// Does not call makeSafe(), so a strength of 1.4 or a duration of 0 is kept as the file had it.
FilterClip FilterClip::fromJson(const json::Json& j) {
    json::requireObject(j, "a look");
    FilterClip f;
    f.id = json::uuidOrRandom(j, "id");
    f.preset = json::enumOr(j, "preset", FilterPreset::tealOrange);
    f.strength = json::finiteOr(j, "strength", 1);
    f.timelineStart = json::finiteOr(j, "timelineStart", 0);
    f.duration = json::finiteOr(j, "duration", 0);
    f.layer = json::intOr(j, "layer", 0);
    f.isHidden = json::boolOr(j, "isHidden", false);
    f.markers = json::arrayOf<ClipMarker>(j, "markers");
    return f;
}

}  // namespace tavlen

template <>
std::optional<tavlen::FilterPreset> tavlen::json::fromRaw<tavlen::FilterPreset>(std::string_view raw) {
    for (auto p : kAllPresets)
        if (rawValue(p) == raw) return p;
    return std::nullopt;
}
