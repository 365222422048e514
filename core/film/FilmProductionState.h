#pragma once
// The AI's film production plan as the timeline holds it. Only the fields the
// timeline looks at are typed; the whole stored object is kept so that a load
// and save never drops anything the planner wrote.

#include "core/coding/KeptJson.h"

#include <nlohmann/json_fwd.hpp>

namespace tavlen {

struct FilmProductionState {
    long long revision = 0;
    coding::KeptJson story = coding::KeptJson::null();  // null when absent
    coding::KeptJson shots = coding::KeptJson::array();
    coding::KeptJson soundCues = coding::KeptJson::array();
    coding::KeptJson raw;  // every stored key; an object

    nlohmann::ordered_json toJson() const;
    // Throws std::runtime_error when the value is not an object or a named
    // field has the wrong kind.
    static FilmProductionState fromJson(const nlohmann::ordered_json& j);

    friend bool operator==(const FilmProductionState&, const FilmProductionState&) = default;
};

}  // namespace tavlen
