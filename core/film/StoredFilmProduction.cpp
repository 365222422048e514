#include "core/film/StoredFilmProduction.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

namespace tavlen {

nlohmann::ordered_json StoredFilmProduction::toJson() const {
    nlohmann::ordered_json j = raw.value().is_object() ? raw.value() : nlohmann::ordered_json::object();
    j["revision"] = revision;
    if (story.value().is_null()) j.erase("story");
    else j["story"] = story.value();
    j["shots"] = shots.value();
    j["soundCues"] = soundCues.value();
    return j;
}

StoredFilmProduction StoredFilmProduction::fromJson(const nlohmann::ordered_json& j) {
    if (!j.is_object()) throw std::runtime_error("expected an object for the production plan");
    StoredFilmProduction s;
    s.raw = j;
    if (auto it = j.find("revision"); it != j.end() && !it->is_null()) {
        if (it->is_number_integer()) s.revision = it->get<long long>();
        else if (it->is_number_float() && std::isfinite(it->get<double>()) &&
                 it->get<double>() == std::floor(it->get<double>()))
            s.revision = static_cast<long long>(it->get<double>());
        else throw std::runtime_error("revision: expected a whole number");
    }
    if (auto it = j.find("story"); it != j.end()) s.story = *it;
    for (const char* key : {"shots", "soundCues"}) {
        auto it = j.find(key);
        if (it == j.end() || it->is_null()) continue;
        if (!it->is_array()) throw std::runtime_error(std::string(key) + ": expected an array");
        (key[1] == 'h' ? s.shots : s.soundCues) = *it;
    }
    s.raw.value().erase("revision");
    s.raw.value().erase("story");
    s.raw.value().erase("shots");
    s.raw.value().erase("soundCues");
    return s;
}

FilmProductionState StoredFilmProduction::plan() const { return FilmProductionState::fromJson(toJson()); }

StoredFilmProduction StoredFilmProduction::of(const FilmProductionState& plan) { return fromJson(plan.toJson()); }

}  // namespace tavlen
