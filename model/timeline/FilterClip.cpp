#include "model/timeline/FilterClip.h"
#include "core/coding/SavedBounds.h"
#include "model/timeline/JsonRead.h"

#include <algorithm>

namespace tavlen {

namespace {
constexpr std::array<FilterPreset, 10> kAllPresets{
    FilterPreset::tealOrange, FilterPreset::coldIron,  FilterPreset::warmSun,   FilterPreset::flatGrey,
    FilterPreset::nightGold,  FilterPreset::fadedFilm, FilterPreset::coldWhite, FilterPreset::mistBlue,
    FilterPreset::inkShadow,  FilterPreset::neon};
}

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

std::string_view title(FilterPreset p) {
    switch (p) {
        case FilterPreset::tealOrange: return "Teal & Orange";
        case FilterPreset::coldIron: return "Cold Iron";
        case FilterPreset::warmSun: return "Warm Sun";
        case FilterPreset::flatGrey: return "Flat Grey";
        case FilterPreset::nightGold: return "Night Gold";
        case FilterPreset::fadedFilm: return "Faded Film";
        case FilterPreset::coldWhite: return "Cold White";
        case FilterPreset::mistBlue: return "Mist Blue";
        case FilterPreset::inkShadow: return "Ink & Shadow";
        case FilterPreset::neon: return "Neon";
    }
    return "Teal & Orange";
}

void FilterClip::makeSafe() {
    // Written so that a value that is not a number lands on the safe side too.
    if (!(timelineStart >= 0)) timelineStart = 0;
    if (!(duration >= 0.2)) duration = 0.2;
    if (!(strength > 0)) strength = 0;
    else if (strength > 1) strength = 1;
}

namespace {

platform::Uuid newLookId(const FilterClip&) { return platform::Uuid::random(); }

// The numbers read as saved (the next edit brings them into range), bounded only where a damaged
// one would overflow what is worked out from them. The layer is a whole number: 2.0 reads as 2,
// 2.5 is a decoding error, and a damaged 1e308 reads as the bottom layer, as every whole number
// of the file does. A missing or unknown look reads as Cold Iron, and a missing length as the 3 s
// a new look gets.
const auto& lookFields() {
    using R = FilterClip;
    using coding::field;
    using coding::Write;
    static const auto t = coding::table(
        field("id", &R::id).defaultFrom(newLookId), field("preset", &R::preset, FilterPreset::coldIron),
        field("strength", &R::strength, 1.0).clampedBy(signedWithinHundredTimes),
        field("timelineStart", &R::timelineStart).clampedBy(TimeLimit::savedWithinLimit),
        field("duration", &R::duration, 3.0).clampedBy(TimeLimit::savedSignedLength<3>), field("layer", &R::layer).outOfRangeDefault(),
        field("isHidden", &R::isHidden).writtenWhen(Write::whenTrue),
        field("markers", &R::markers).writtenWhen(Write::whenNotEmpty));
    return t;
}

}  // namespace

json::Json FilterClip::toJson() const { return coding::writeRecord(*this, lookFields()); }

FilterClip FilterClip::fromJson(const json::Json& j) { return json::readRecord<FilterClip>(j, lookFields(), "a look"); }

bool repairNonFinite(FilterClip& value) { return coding::repairFields(value, lookFields()); }

}  // namespace tavlen

template <>
std::optional<tavlen::FilterPreset> tavlen::json::fromRaw<tavlen::FilterPreset>(std::string_view raw) {
    for (auto p : kAllPresets)
        if (rawValue(p) == raw) return p;
    return std::nullopt;
}
