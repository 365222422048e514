#pragma once
// A valid film record of the middle shot of three, and a way to change one member of it, so that
// each case of a table states only what it breaks.
#include "Tavlen/cloud/film/PellamFilm.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace filmtest {

using mcpkit::JSONValue;

inline std::string stateText(std::string_view hand, std::string_view completed) {
    return std::string(R"({"actor_position":"by the hatch","hand":")") + std::string(hand) +
           R"(","grip":"holds the wrench","prop_location":"wrench in hand","action_phase":"turning",)"
           R"("spatial_relation":"left of the console","gaze":"at the valve","screen_direction":"left to right",)"
           R"("lighting":"red alarm light","completed_actions":)" + std::string(completed) + "}";
}

inline std::string renderText() {
    return R"({"kind":"image_to_video","model":"pellam-film-1","prompt":"A pilot turns a valve.",)"
           R"("params":{"mode":"frames"},"inputs":{"image_url":"https://files.pellam.app/originals/acct/frame.png"},)"
           R"("context":{"environment":"interior","light_source":"practical","shot_task":"read_action"}})";
}

// Shot 2 of 3: the previous shot ends where this one starts; the next starts after a time jump
// across which the pilot opened the hatch off screen.
inline std::string middleShotText() {
    return std::string(R"({"intent":"original_film","category":"science_fiction","footage":"none",)"
                       R"("context":{"environment":"interior","light_source":"practical","shot_task":"read_action"},)"
                       R"("shot":{"id":"s2","index":1,"total":3,"revision":1,"entry":)") +
           stateText("right", R"(["grab_wrench"])") + R"(,"exit":)" +
           stateText("right", R"(["grab_wrench","turn_valve"])") +
           R"(,"actions":["turn_valve"]},)"
           R"("sound":{"bed_id":"bed-engine","music":"low drone","environment":"hum","foley":"metal creak"},)"
           R"("previous":{"shot_id":"s1","render":)" + renderText() +
           R"(,"sound_bed_id":"bed-engine","cut":{"type":"continuous"},"exit":)" +
           stateText("right", R"(["grab_wrench"])") + R"(},)"
           R"("next":{"shot_id":"s3","render":)" + renderText() +
           R"(,"sound_bed_id":"bed-engine","cut":{"type":"time_jump","reason":"An hour later, the hatch is open.",)"
           R"("reset_fields":["hand"],"offscreen_actions":["open_hatch"]},"entry":)" +
           stateText("left", R"(["grab_wrench","open_hatch","turn_valve"])") + "}}";
}

inline JSONValue json(std::string_view text) { return JSONValue::decode(text); }

// `root` with the member at `path` ("shot.entry.hand", "references.0") set to `value`, or removed
// when there is none.
inline JSONValue withMember(const JSONValue& root, std::string_view path, std::optional<JSONValue> value) {
    const auto dot = path.find('.');
    const std::string key(path.substr(0, dot));
    const auto inner = [&](const JSONValue* current) -> std::optional<JSONValue> {
        if (dot == std::string_view::npos) return value;
        return withMember(current ? *current : JSONValue(JSONValue::Object{}), path.substr(dot + 1), value);
    };
    if (const auto* array = root.arrayValue()) {
        JSONValue::Array elements = *array;
        const auto index = static_cast<std::size_t>(std::stoul(key));
        auto changed = inner(&elements.at(index));
        if (changed) elements[index] = *changed;
        else elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(index));
        return JSONValue(std::move(elements));
    }
    JSONValue::Object members = root.objectValue() ? *root.objectValue() : JSONValue::Object{};
    const auto found = members.find(key);
    auto changed = inner(found == members.end() ? nullptr : &found->second);
    if (changed) members.insert_or_assign(key, *changed);
    else members.erase(key);
    return JSONValue(std::move(members));
}

inline tavlen::PellamFilm middleShot() { return tavlen::PellamFilm::decode(json(middleShotText())); }

}  // namespace filmtest
