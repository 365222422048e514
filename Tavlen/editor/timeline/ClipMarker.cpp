/*
 * Writes clip markers to JSON and reads them back, with colours stored by name, and removes or
 * edits a marker in a list by the id in its reference.
 */
#include "Tavlen/editor/timeline/ClipMarker.h"
#include "Tavlen/editor/timeline/JsonRead.h"

#include <algorithm>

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
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "red";
}

json::Json ClipMarker::toJson() const {
    json::Json j = json::Json::object();
    j["id"] = id.toString();
    j["sourceTime"] = json::finite(sourceTime, "sourceTime");
    j["color"] = std::string(rawValue(color));
    // Empty text leaves the key out, so readers must accept its absence.
    if (!text.empty()) j["text"] = text;
    return j;
}

ClipMarker ClipMarker::fromJson(const json::Json& j) {
    json::requireObject(j, "a marker");
    ClipMarker m;
    m.id = json::uuidOrRandom(j, "id");
    auto t = json::optionalFinite(j, "sourceTime");
    // Without a time the whole marker is refused; no default position is made up.
    if (!t) throw json::DecodingError("sourceTime", "a marker needs a finite sourceTime");
    m.sourceTime = *t;
    m.color = json::enumOr(j, "color", MarkerColor::red);
    m.text = json::stringOr(j, "text");
    return m;
}

void ClipMarker::remove(const MarkerRef& ref, std::vector<ClipMarker>& list) {
    // Every marker with this id goes; with no match the list stays as it was.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const ClipMarker& m) { return m.id == ref.markerID; }),
               list.end());
}

void ClipMarker::update(const MarkerRef& ref, std::vector<ClipMarker>& list,
                        const std::function<void(ClipMarker&)>& change) {
    // Unlike remove, this touches only the first match. The callback gets a reference into the
    // list, so it must not add or erase entries.
    auto it = std::find_if(list.begin(), list.end(), [&](const ClipMarker& m) { return m.id == ref.markerID; });
    if (it != list.end()) change(*it);
}

}  // namespace tavlen

template <>
std::optional<tavlen::MarkerColor> tavlen::json::fromRaw<tavlen::MarkerColor>(std::string_view raw) {
    // Searching through rawValue keeps the spellings in one place. The match is exact: "red" is
    // found, "Red" gives nullopt.
    for (auto c : kAllMarkerColors)
        if (rawValue(c) == raw) return c;
    return std::nullopt;
}
