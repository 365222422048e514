#include "model/timeline/TimelineRowHeights.h"

#include "model/rules/RowHeightRules.h"
#include "model/timeline/JsonRead.h"

#include <cmath>

namespace tavlen {

TimelineRowHeights TimelineRowHeights::keepingLanes(const std::unordered_set<platform::Uuid>& laneIDs) const {
    TimelineRowHeights out = *this;
    std::erase_if(out.lanes, [&](const auto& entry) { return !laneIDs.contains(entry.first); });
    return out;
}

nlohmann::ordered_json TimelineRowHeights::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    nlohmann::ordered_json l = nlohmann::ordered_json::object();
    for (const auto& [id, h] : lanes)
        if (std::isfinite(h)) l[id.toString()] = h;
    j["lanes"] = l;
    if (main && std::isfinite(*main)) j["main"] = *main;
    if (uniform && std::isfinite(*uniform)) j["uniform"] = *uniform;
    return j;
}

// Heights from a file are brought into the range a resize could have stored; a
// non-finite one reads as absent, so the row takes its default.
static std::optional<double> height(const nlohmann::ordered_json& j, const char* key) {
    const auto* v = json::find(j, key);
    if (!v) return std::nullopt;
    if (!v->is_number()) throw json::DecodingError(key, "expected a number");
    return RowHeightRules::clamped(v->get<double>(), TrackRowKind::video);
}

TimelineRowHeights TimelineRowHeights::fromJson(const nlohmann::ordered_json& j) {
    json::requireObject(j, "row heights");
    TimelineRowHeights r;
    r.main = height(j, "main");
    r.uniform = height(j, "uniform");
    if (const auto* l = json::find(j, "lanes")) {
        if (!l->is_object()) throw json::DecodingError("lanes", "expected an object");
        for (auto it = l->begin(); it != l->end(); ++it) {
            auto id = platform::Uuid::fromString(it.key());
            if (!id) throw json::DecodingError("lanes." + it.key(), "expected a UUID key");
            if (!it.value().is_number()) throw json::DecodingError("lanes." + it.key(), "expected a number");
            if (auto d = RowHeightRules::clampedLane(it.value().get<double>())) r.lanes[*id] = *d;
        }
    }
    return r;
}

}  // namespace tavlen
