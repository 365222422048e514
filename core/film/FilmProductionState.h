#pragma once
// The AI's film production plan as the timeline holds it. Only the fields the
// timeline looks at are typed; the whole stored object is kept so that a load
// and save never drops anything the planner wrote.

#include <nlohmann/json.hpp>

namespace tavlen {

struct FilmProductionState {
    long long revision = 0;
    nlohmann::ordered_json story;                               // null when absent
    nlohmann::ordered_json shots = nlohmann::ordered_json::array();
    nlohmann::ordered_json soundCues = nlohmann::ordered_json::array();
    nlohmann::ordered_json raw = nlohmann::ordered_json::object();  // every stored key

    nlohmann::ordered_json toJson() const;
    // Throws std::runtime_error when the value is not an object or a named
    // field has the wrong kind.
    static FilmProductionState fromJson(const nlohmann::ordered_json& j);

    friend bool operator==(const FilmProductionState&, const FilmProductionState&) = default;
};

}  // namespace tavlen
