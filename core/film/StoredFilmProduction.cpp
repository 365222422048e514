#include "core/film/StoredFilmProduction.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tavlen {

namespace {

using StoredPlanJson = nlohmann::ordered_json;

// The revision a stored object holds: a whole number, else 0.
long long storedPlanRevision(const StoredPlanJson& j) {
    const auto it = j.find("revision");
    if (it == j.end()) return 0;
    if (it->is_number_integer()) return it->get<long long>();
    if (it->is_number_float()) {
        const double value = it->get<double>();
        if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15)
            return static_cast<long long>(value);
    }
    return 0;
}

// The member under `key` when it is there (and, for a list, is one); else null.
const StoredPlanJson* storedPlanMember(const StoredPlanJson& j, const char* key, bool list) {
    const auto it = j.find(key);
    if (it == j.end() || (list && !it->is_array())) return nullptr;
    return &*it;
}

}  // namespace

// Whether the typed fields are still what the stored object says, compared in place.
bool StoredFilmProduction::matchesRaw() const {
    const StoredPlanJson& j = raw.value();
    static const StoredPlanJson emptyList = StoredPlanJson::array();
    if (!j.is_object())
        return revision == 0 && story.value().is_null() && shots.value() == emptyList && soundCues.value() == emptyList;
    const StoredPlanJson* storedStory = storedPlanMember(j, "story", false);
    const StoredPlanJson* storedShots = storedPlanMember(j, "shots", true);
    const StoredPlanJson* storedCues = storedPlanMember(j, "soundCues", true);
    return revision == storedPlanRevision(j) && (storedStory ? *storedStory == story.value() : story.value().is_null()) &&
           shots.value() == (storedShots ? *storedShots : emptyList) &&
           soundCues.value() == (storedCues ? *storedCues : emptyList);
}

nlohmann::ordered_json StoredFilmProduction::toJson() const {
    // Unchanged since it was read, the stored value goes back exactly as it came, down to the
    // order of its keys and the form of each number: a plan the strict reading refuses must
    // survive every save of the timeline byte for byte.
    if (matchesRaw()) return raw.value();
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
    s.revision = storedPlanRevision(j);
    if (const StoredPlanJson* story = storedPlanMember(j, "story", false)) s.story = *story;
    if (const StoredPlanJson* shots = storedPlanMember(j, "shots", true)) s.shots = *shots;
    if (const StoredPlanJson* cues = storedPlanMember(j, "soundCues", true)) s.soundCues = *cues;
    return s;
}

FilmProductionState StoredFilmProduction::plan() const {
    // The stored object itself when nothing changed, without a copy of it.
    if (matchesRaw()) return FilmProductionState::fromJson(raw.value());
    return FilmProductionState::fromJson(toJson());
}

StoredFilmProduction StoredFilmProduction::of(const FilmProductionState& plan) { return fromJson(plan.toJson()); }

}  // namespace tavlen
