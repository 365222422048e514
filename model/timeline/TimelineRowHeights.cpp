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

// The tallest own height read: 1,024 rows of it still fit the 16,777,215 points a Qt widget
// can be tall. A taller row (a damaged 1e308) would push every row below it past what the
// timeline can scroll to.
static constexpr double kTallestOwnHeight = 16384;

// A row's own height is read as stored, below and above what a resize leaves (5 and 999 stay).
// Below 0 it reads as 0: a negative height would stack the rows under it over the ones above.
// A non-finite one reads as absent.
static std::optional<double> ownHeight(double h) {
    if (!std::isfinite(h)) return std::nullopt;
    return std::clamp(h, 0.0, kTallestOwnHeight);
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
