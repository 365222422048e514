/*
 * Writes a film record as JSON and spells its enumerations. The record's jsonValue calls down
 * through context, shot, sound and neighbours, and each of those nests the objects of its own
 * parts. The name tables serve both directions: the writers look a name up by its case, and
 * fromRaw walks the same tables to turn a text back into a case. boundaryFields is shared in the
 * same way, by the state's writer and by the comparison of two states at a cut.
 */
#include "Tavlen/cloud/film/PellamFilm.h"

namespace tavlen {

using mcpkit::JSONValue;

namespace filmrecord {
namespace {

// Looks a case up by its position, so each table must list its names in the order of the
// enumeration. A value past the end gives an empty text, which is what stops the loop in fromRaw:
// for Hand it tries 0 to 3, gets nothing for 4 and reports no match. An empty name inside a table
// would end that search early.
template <std::size_t N, class Enum>
std::string_view named(const std::array<std::string_view, N>& names, Enum value) {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? names[index] : std::string_view{};
}

JSONValue strings(const std::vector<std::string>& texts) {
    JSONValue::Array array;
    array.reserve(texts.size());
    for (const auto& text : texts) array.emplace_back(text);
    return JSONValue(std::move(array));
}

}  // namespace
}  // namespace filmrecord

using filmrecord::named;
using filmrecord::strings;

std::string_view PellamFilm::rawValue(Context::Environment value) {
    static constexpr std::array<std::string_view, 3> names{"interior", "exterior", "space"};
    return named(names, value);
}
std::string_view PellamFilm::rawValue(Context::LightSource value) {
    static constexpr std::array<std::string_view, 4> names{"practical", "daylight", "mixed", "none"};
    return named(names, value);
}
std::string_view PellamFilm::rawValue(Context::ShotTask value) {
    static constexpr std::array<std::string_view, 5> names{"establish_space", "read_action", "read_object",
                                                           "read_reaction", "show_consequence"};
    return named(names, value);
}
std::string_view PellamFilm::rawValue(State::Hand value) {
    static constexpr std::array<std::string_view, 4> names{"left", "right", "both", "none"};
    return named(names, value);
}
std::string_view PellamFilm::rawValue(Render::Kind value) {
    static constexpr std::array<std::string_view, 3> names{"image", "text_to_video", "image_to_video"};
    return named(names, value);
}
std::string_view PellamFilm::rawValue(Cut::Kind value) {
    // "continuous" has no entry because it is not a Kind: a continuous cut is an empty
    // `intentional`, and Cut::jsonValue writes its type itself.
    static constexpr std::array<std::string_view, 4> names{"time_jump", "location_change", "time_location_jump",
                                                           "montage"};
    return named(names, value);
}
std::string_view PellamFilm::rawValue(ResetField value) {
    // The first nine names must equal the keys of State::boundaryFields, since Cut::decode looks
    // each one up there with at(), which throws on an unknown key. "sound_bed" has no such key and
    // is compared separately.
    static constexpr std::array<std::string_view, 10> names{
        "actor_position", "hand", "grip", "prop_location", "action_phase", "spatial_relation", "gaze",
        "screen_direction", "lighting", "sound_bed"};
    return named(names, value);
}

std::span<const PellamFilm::ResetField> PellamFilm::allResetFields() {
    // Static, because the returned span only points at the array and is used after the call ends.
    static constexpr std::array<ResetField, 10> all{
        ResetField::actorPosition, ResetField::hand, ResetField::grip, ResetField::propLocation,
        ResetField::actionPhase, ResetField::spatialRelation, ResetField::gaze, ResetField::screenDirection,
        ResetField::lighting, ResetField::soundBed};
    return all;
}

// The hand is given as its raw text so that all nine fields compare as plain strings. Completed
// actions stay out because a cut checks them by another rule, as a growing set.
std::map<std::string, std::string> PellamFilm::State::boundaryFields() const {
    return {{"actor_position", actorPosition}, {"hand", std::string(rawValue(hand))},
            {"grip", grip},
            {"prop_location", propLocation},
            {"action_phase", actionPhase},
            {"spatial_relation", spatialRelation},
            {"gaze", gaze},
            {"screen_direction", screenDirection},
            {"lighting", lighting}};
}

JSONValue PellamFilm::Context::jsonValue() const {
    return JSONValue::object({{"environment", rawValue(environment)},
                              {"light_source", rawValue(lightSource)},
                              {"shot_task", rawValue(shotTask)}});
}

JSONValue PellamFilm::State::jsonValue() const {
    JSONValue::Object members;
    for (auto& [key, text] : boundaryFields()) members.emplace(key, text);
    members.emplace("completed_actions", strings(completedActions));
    return JSONValue(std::move(members));
}

JSONValue PellamFilm::Shot::jsonValue() const {
    return JSONValue::object({{"id", id},
                              {"index", index},
                              {"total", total},
                              {"revision", revision},
                              {"entry", entry.jsonValue()},
                              {"exit", exit.jsonValue()},
                              {"actions", strings(actions)}});
}

JSONValue PellamFilm::Render::jsonValue() const {
    return JSONValue::object({{"kind", rawValue(kind)},
                              {"model", model},
                              {"prompt", prompt},
                              {"params", params},
                              {"inputs", inputs},
                              {"context", context.jsonValue()}});
}

JSONValue PellamFilm::Sound::jsonValue() const {
    return JSONValue::object({{"bed_id", bedID}, {"music", music}, {"environment", environment}, {"foley", foley}});
}

JSONValue PellamFilm::Cut::jsonValue() const {
    // Nothing but the type is written here, as Cut::decode refuses a continuous cut that has any
    // further member.
    if (!intentional) return JSONValue::object({{"type", "continuous"}});
    JSONValue::Array resets;
    for (const auto field : intentional->resetFields) resets.emplace_back(rawValue(field));
    return JSONValue::object({{"type", rawValue(intentional->kind)},
                              {"reason", intentional->reason},
                              {"reset_fields", JSONValue(std::move(resets))},
                              {"offscreen_actions", strings(intentional->offscreenActions)}});
}

JSONValue PellamFilm::Neighbor::jsonValue(std::string_view label) const {
    // The state's key names the end that touches this shot: "exit" for the previous shot, "entry"
    // for any other label. Neighbor::decode expects the same keys.
    return JSONValue::object({{"shot_id", shotID},
                              {"render", render.jsonValue()},
                              {"sound_bed_id", soundBedID},
                              {"cut", cut.jsonValue()},
                              {label == "previous" ? "exit" : "entry", state.jsonValue()}});
}

JSONValue PellamFilm::jsonValue() const {
    // These three texts are constants with no field in the record; decode insists on exactly the
    // same ones.
    JSONValue::Object members{{"intent", JSONValue("original_film")},
                              {"category", JSONValue("science_fiction")},
                              {"footage", JSONValue("none")},
                              {"context", context.jsonValue()},
                              {"shot", shot.jsonValue()},
                              {"sound", sound.jsonValue()}};
    // A missing neighbour is left out rather than written as null.
    if (previous) members.emplace("previous", previous->jsonValue("previous"));
    if (next) members.emplace("next", next->jsonValue("next"));
    return JSONValue(std::move(members));
}

}  // namespace tavlen
