/*
 * Saves and reads markers, and removes or changes one in a list by its id. One field table serves
 * writing, reading and the repair of non-finite numbers, so the three agree on keys. Reading is
 * strict about the time, without which a marker has no place, but supplies a missing id.
 */
#include "model/timeline/ClipMarker.h"
#include "model/timeline/JsonRead.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

std::string_view rawValue(MarkerColor c) {
    switch (c) {
        case MarkerColor::red: return "red";
        case MarkerColor::orange: return "orange";
        case MarkerColor::yellow: return "yellow";
        case MarkerColor::green: return "green";
        case MarkerColor::blue: return "blue";
        case MarkerColor::purple: return "purple";
    }
    return "red";
}

namespace {

// Text is left out of the JSON when it is empty, its default.
const auto& markerFields() {
    using R = ClipMarker;
    using coding::field;
    using coding::Write;
    // A time before its owner's window is kept as saved (the marker is simply not live there);
    // only a damaged one past the bound reads as 0.
    static const auto t = coding::table(field("id", &R::id), field("sourceTime", &R::sourceTime).clampedBy(TimeLimit::savedWithinLimit),
                                        field("color", &R::color, MarkerColor::red),
                                        field("text", &R::text).writtenWhen(Write::whenNotDefault));
    return t;
}

}  // namespace

json::Json ClipMarker::toJson() const { return coding::writeRecord(*this, markerFields()); }

ClipMarker ClipMarker::fromJson(const json::Json& j) {
    json::requireObject(j, "a marker");
    ClipMarker m;
    coding::readFields(j, m, markerFields(), json::FieldReader{});
    // A marker is only where its time says: one without a usable time is no marker.
    if (!json::find(j, "sourceTime") || !std::isfinite(m.sourceTime))
        throw json::DecodingError("sourceTime", "a marker needs a finite sourceTime");
    // remove and update find a marker by id alone, so one saved without an id is given a fresh one
    // here. It differs on each read of the same JSON.
    if (!json::find(j, "id")) m.id = platform::Uuid::random();
    return m;
}

bool repairNonFinite(ClipMarker& value) { return coding::repairFields(value, markerFields()); }

// Only the id in the reference is compared. An unknown id leaves the list as it was.
void ClipMarker::remove(const MarkerRef& ref, std::vector<ClipMarker>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const ClipMarker& m) { return m.id == ref.markerID; }),
               list.end());
}

// change runs at once on the element inside the list, so it must not add to or remove from that
// list, which could leave its reference dangling. With an unknown id it is not called.
void ClipMarker::update(const MarkerRef& ref, std::vector<ClipMarker>& list,
                        const std::function<void(ClipMarker&)>& change) {
    auto it = std::find_if(list.begin(), list.end(), [&](const ClipMarker& m) { return m.id == ref.markerID; });
    if (it != list.end()) change(*it);
}

}  // namespace tavlen

// Names match exactly, in lower case; any other text gives no colour.
template <>
std::optional<tavlen::MarkerColor> tavlen::json::fromRaw<tavlen::MarkerColor>(std::string_view raw) {
    for (auto c : kAllMarkerColors)
        if (rawValue(c) == raw) return c;
    return std::nullopt;
}
