#pragma once
// The AI's film production plan as the timeline holds it: the stored object, kept whole so
// that a load and save never drops or rewrites anything the planner wrote, even a plan that
// the strict reading of FilmProductionState refuses. Only the fields the timeline looks at
// are typed here; the production tools read the typed plan through plan().

#include "core/coding/KeptJson.h"
#include "core/film/FilmProductionState.h"

#include <nlohmann/json_fwd.hpp>

namespace tavlen {

struct StoredFilmProduction {
    long long revision = 0;
    coding::KeptJson story = coding::KeptJson::null();  // null when absent
    coding::KeptJson shots = coding::KeptJson::array();
    coding::KeptJson soundCues = coding::KeptJson::array();
    coding::KeptJson raw;  // the stored value whole, every key in its stored order

    // The stored value as it was read unless a typed field changed since.
    nlohmann::ordered_json toJson() const;
    // Never fails: a field of the wrong kind keeps its default here and is refused by plan().
    static StoredFilmProduction fromJson(const nlohmann::ordered_json& j);

    // The typed plan read strictly from the stored object; throws coding::DecodingError
    // naming the field ("shots[0].anchors").
    FilmProductionState plan() const;
    // The stored form of a typed plan; throws coding::EncodingError for a seconds value
    // that is not finite.
    static StoredFilmProduction of(const FilmProductionState& plan);

    friend bool operator==(const StoredFilmProduction&, const StoredFilmProduction&) = default;

private:
    bool matchesRaw() const;
};

}  // namespace tavlen
