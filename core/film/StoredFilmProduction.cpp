#include "core/film/StoredFilmProduction.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tavlen {

nlohmann::ordered_json StoredFilmProduction::toJson() const {
    // Unchanged since it was read, the stored value goes back exactly as it came, down to the
    // order of its keys and the form of each number: a plan the strict reading refuses must
    // survive every save of the timeline byte for byte.
    const StoredFilmProduction read = fromJson(raw.value());
    if (read.revision == revision && read.story == story && read.shots == shots && read.soundCues == soundCues)
        return raw.value();
    nlohmann::ordered_json j = raw.value().is_object() ? raw.value() : nlohmann::ordered_json::object();
    j["revision"] = revision;
    if (story.value().is_null()) j.erase("story");
    else j["story"] = story.value();
    j["shots"] = shots.value();
    j["soundCues"] = soundCues.value();
    return j;
}

StoredFilmProduction StoredFilmProduction::fromJson(const nlohmann::ordered_json& j) {
    StoredFilmProduction s;
    s.raw = j;
    // Whatever else the value holds is the strict reading's to refuse, with its field.
    if (!j.is_object()) return s;
    if (auto it = j.find("revision"); it != j.end()) {
        if (it->is_number_integer()) s.revision = it->get<long long>();
        else if (it->is_number_float() && std::isfinite(it->get<double>()) &&
                 it->get<double>() == std::floor(it->get<double>()) && std::fabs(it->get<double>()) < 9.0e15)
            s.revision = static_cast<long long>(it->get<double>());
    }
    if (auto it = j.find("story"); it != j.end()) s.story = *it;
    if (auto it = j.find("shots"); it != j.end() && it->is_array()) s.shots = *it;
    if (auto it = j.find("soundCues"); it != j.end() && it->is_array()) s.soundCues = *it;
    return s;
}

FilmProductionState StoredFilmProduction::plan() const { return FilmProductionState::fromJson(toJson()); }

StoredFilmProduction StoredFilmProduction::of(const FilmProductionState& plan) { return fromJson(plan.toJson()); }

}  // namespace tavlen
