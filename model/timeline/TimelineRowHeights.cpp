#include "model/timeline/TimelineRowHeights.h"

#include "model/rules/RowHeightRules.h"
#include "model/timeline/JsonRead.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace tavlen {

TimelineRowHeights TimelineRowHeights::pruned(const std::unordered_set<platform::Uuid>& keeping) const {
    TimelineRowHeights out = *this;
    std::erase_if(out.lanes, [&](const auto& entry) { return !keeping.contains(entry.first); });
    return out;
}

nlohmann::ordered_json TimelineRowHeights::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    // One entry per lane, in the ascending order of the ids' text.
    std::vector<std::pair<std::string, double>> entries;
    for (const auto& [id, h] : lanes)
        if (std::isfinite(h)) entries.emplace_back(id.toString(), h);
    std::sort(entries.begin(), entries.end());
    if (!entries.empty()) {
        nlohmann::ordered_json l = nlohmann::ordered_json::array();
        for (const auto& [id, h] : entries) l.push_back({{"height", h}, {"id", id}});
        j["lanes"] = std::move(l);
    }
    if (main && std::isfinite(*main)) j["main"] = *main;
    if (uniform && std::isfinite(*uniform)) j["uniform"] = *uniform;
    return j;
}

static std::optional<double> number(const nlohmann::ordered_json& j, const char* key) {
    const auto* v = json::find(j, key);
    if (!v) return std::nullopt;
    if (!v->is_number()) throw json::DecodingError(key, "expected a number");
    return v->get<double>();
}

// The uniform height is brought into the range a zoom could have stored; a non-finite one
// reads as absent.
static std::optional<double> uniformHeight(const nlohmann::ordered_json& j) {
    const std::optional<double> v = number(j, "uniform");
    if (!v) return std::nullopt;
    const std::optional<TimelineRowHeights> zoomed = RowHeightRules::uniform(*v);
    return zoomed ? zoomed->uniform : std::nullopt;
}

// A row's own height is kept as stored, however small: a file may hold a row lower than a
// resize would leave it. Only a height no row could be drawn at is bounded (past the largest
// a resize stores, rows millions of points tall; below 0, rows drawn upside down), and a
// non-finite one reads as absent.
static std::optional<double> ownHeight(double h) {
    if (!std::isfinite(h)) return std::nullopt;
    return std::clamp(h, 0.0, RowHeightRules::maximum);
}

TimelineRowHeights TimelineRowHeights::fromJson(const nlohmann::ordered_json& j) {
    json::requireObject(j, "row heights");
    TimelineRowHeights r;
    if (const std::optional<double> m = number(j, "main")) r.main = ownHeight(*m);
    r.uniform = uniformHeight(j);
    if (const auto* l = json::find(j, "lanes")) {
        // The first entry of a lane wins over later ones.
        const auto keep = [&r](const platform::Uuid& id, double h) {
            if (auto d = ownHeight(h)) r.lanes.try_emplace(id, *d);
        };
        if (l->is_array()) {
            for (std::size_t i = 0; i < l->size(); ++i) {
                const nlohmann::ordered_json& e = (*l)[i];
                const std::string at = "lanes" + json::indexKey(i);
                if (!e.is_object()) throw json::DecodingError(at, "expected an object");
                const auto* id = json::find(e, "id");
                if (!id || !id->is_string()) throw json::DecodingError(at + ".id", "expected a UUID string");
                const auto uuid = platform::Uuid::fromString(id->get<std::string>());
                if (!uuid) throw json::DecodingError(at + ".id", "expected a UUID string");
                const auto* h = json::find(e, "height");
                if (!h || !h->is_number()) throw json::DecodingError(at + ".height", "expected a number");
                keep(*uuid, h->get<double>());
            }
        } else if (l->is_object()) {
            // Earlier builds wrote the lanes as an object keyed by id; their projects still open.
            for (auto it = l->begin(); it != l->end(); ++it) {
                auto id = platform::Uuid::fromString(it.key());
                if (!id) throw json::DecodingError("lanes." + it.key(), "expected a UUID key");
                if (!it.value().is_number()) throw json::DecodingError("lanes." + it.key(), "expected a number");
                keep(*id, it.value().get<double>());
            }
        } else {
            throw json::DecodingError("lanes", "expected an array");
        }
    }
    return r;
}

}  // namespace tavlen
