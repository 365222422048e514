// The strict reading of a film record: types and bounds of every member, then the continuity
// rules that make adjacent shots join. The first failing member, in a fixed order, is reported.
#include "Tavlen/cloud/film/PellamFilm.h"

#include "Tavlen/cloud/film/PellamFilmFields.h"
#include "Tavlen/cloud/film/PellamFilmRender.h"
#include "platform/text/Utf16.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <set>

namespace tavlen {

using mcpkit::JSONValue;
using film::member;

namespace filmdecode {
namespace {

// Drops order and repeats, so that lists of action ids compare by content.
std::set<std::string> asSet(const std::vector<std::string>& ids) { return {ids.begin(), ids.end()}; }

// Whether `added` are all new to `before` and the two together make `after`.
bool leadsTo(const std::vector<std::string>& before, const std::vector<std::string>& added,
             const std::vector<std::string>& after) {
    // With `before` {a} and `added` [b], `after` must be {a, b} in any order. Adding a again fails
    // at the insert, and an `after` of {a} or {a, b, c} fails the comparison. With nothing added,
    // both lists must hold the same ids. The rule serves twice: inside a shot from entry to exit,
    // and across a cut from the earlier side to the later.
    std::set<std::string> joined = asSet(before);
    for (const auto& id : added)
        if (!joined.insert(id).second) return false;
    return joined == asSet(after);
}

// The fields a cut of each kind may reset.
bool mayReset(PellamFilm::Cut::Kind kind, PellamFilm::ResetField field) {
    using F = PellamFilm::ResetField;
    // A field refused here cannot change at all across such a cut: Cut::decode rejects it when
    // listed, and rejects the cut when it changed unlisted.
    switch (kind) {
        case PellamFilm::Cut::Kind::timeJump:
            return field != F::spatialRelation && field != F::screenDirection;
        case PellamFilm::Cut::Kind::locationChange:
            // Hand, grip, prop location and action phase must therefore carry over unchanged into
            // the new place.
            return field == F::actorPosition || field == F::spatialRelation || field == F::gaze ||
                   field == F::screenDirection || field == F::lighting || field == F::soundBed;
        case PellamFilm::Cut::Kind::timeLocationJump:
        case PellamFilm::Cut::Kind::montage:
            return true;
    }
    return false;
}

}  // namespace
}  // namespace filmdecode

PellamFilm::Context PellamFilm::Context::decode(const JSONValue* value, const std::string& path) {
    const auto& members = requireObject(value, {"environment", "light_source", "shot_task"}, path);
    // A missing member or one that is not a string becomes an empty text, which matches no case in
    // fromRaw. All such failures thus end in the single error below, reported at the context's own
    // path.
    const auto text = [&](std::string_view key) -> std::string_view {
        const auto* found = member(members, key);
        const std::string* string = found ? found->stringValue() : nullptr;
        return string ? std::string_view(*string) : std::string_view{};
    };
    const auto environment = fromRaw<Environment>(text("environment"));
    const auto lightSource = fromRaw<LightSource>(text("light_source"));
    const auto shotTask = fromRaw<ShotTask>(text("shot_task"));
    if (!environment || !lightSource || !shotTask)
        throw PellamFilmError(path, "Declare environment, light_source and shot_task explicitly using their "
                                    "supported values.");
    return Context{*environment, *lightSource, *shotTask};
}

PellamFilm::State PellamFilm::State::decode(const JSONValue* value, const std::string& path) {
    const auto& members =
        requireObject(value, {"actor_position", "grip", "prop_location", "action_phase", "spatial_relation", "gaze",
                              "screen_direction", "lighting", "hand", "completed_actions"},
                      path);
    // Members are read in a fixed order, whatever their order in the JSON, so a state with several
    // mistakes reports the same one each time: the eight texts first, then the hand, then the
    // completed actions.
    State state;
    const auto text = [&](std::string_view key) {
        return requireBoundedString(member(members, key), path + "." + std::string(key), 80);
    };
    state.actorPosition = text("actor_position");
    state.grip = text("grip");
    state.propLocation = text("prop_location");
    state.actionPhase = text("action_phase");
    state.spatialRelation = text("spatial_relation");
    state.gaze = text("gaze");
    state.screenDirection = text("screen_direction");
    state.lighting = text("lighting");
    const auto* hand = member(members, "hand");
    // The string is tested before it is dereferenced; a missing hand, another type and an unknown
    // word all leave handCase empty. There is no fallback to the default `none`, which has to be
    // written out.
    const auto handCase = hand && hand->stringValue() ? fromRaw<Hand>(*hand->stringValue()) : std::nullopt;
    if (!handCase) throw PellamFilmError(path + ".hand", "Use left, right, both or none.");
    state.hand = *handCase;
    state.completedActions = requireActionIDs(member(members, "completed_actions"), path + ".completed_actions");
    // State equality compares this list element by element, and a continuous cut depends on it.
    // Sorting makes ["b", "a"] and ["a", "b"] the same state and gives them the same JSON.
    std::sort(state.completedActions.begin(), state.completedActions.end());
    return state;
}

PellamFilm::Shot PellamFilm::Shot::decode(const JSONValue* value) {
    const std::string path = "film.shot";
    const auto& members =
        requireObject(value, {"id", "index", "total", "revision", "entry", "exit", "actions"}, path);
    Shot shot;
    shot.id = requireBoundedString(member(members, "id"), path + ".id", 80);
    // The total comes before the index because it bounds it: a total of 3 allows 0 to 2, and a
    // total of 1 allows just 0. PellamFilm::decode later derives from the two which neighbours
    // must be present.
    shot.total = requireInteger(member(members, "total"), 1, 100, path + ".total");
    shot.index = requireInteger(member(members, "index"), 0, shot.total - 1, path + ".index");
    shot.revision = requireInteger(member(members, "revision"), 1, 10000, path + ".revision");
    shot.entry = State::decode(member(members, "entry"), path + ".entry");
    shot.exit = State::decode(member(members, "exit"), path + ".exit");
    shot.actions = requireActionIDs(member(members, "actions"), path + ".actions");
    // With a completed on entry and the actions [b], the exit must list exactly a and b. The
    // actions themselves keep their authored order, unlike the completed lists.
    if (!filmdecode::leadsTo(shot.entry.completedActions, shot.actions, shot.exit.completedActions))
        throw PellamFilmError(path + ".actions", "Actions must be new; exit.completed_actions must equal "
                                                 "entry.completed_actions plus actions.");
    return shot;
}

PellamFilm::Sound PellamFilm::Sound::decode(const JSONValue* value) {
    const std::string path = "film.sound";
    const auto& members = requireObject(value, {"bed_id", "music", "environment", "foley"}, path);
    Sound sound;
    sound.bedID = requireBoundedString(member(members, "bed_id"), path + ".bed_id", 80);
    sound.music = requireBoundedString(member(members, "music"), path + ".music", 80);
    sound.environment = requireBoundedString(member(members, "environment"), path + ".environment", 80);
    sound.foley = requireBoundedString(member(members, "foley"), path + ".foley", 80);
    return sound;
}

std::string PellamFilm::decodePrompt(const JSONValue* value, const std::string& path) {
    const std::string* text = value ? value->stringValue() : nullptr;
    if (!text) throw PellamFilmError(path, "A nonempty generation prompt is required.");
    const std::string_view trimmed = trimmedFilmText(*text);
    std::size_t scalars = 0;
    // Counts code points instead of bytes, so an accented letter that takes two bytes in UTF-8
    // counts once. A text that trims to nothing counts 0 and is refused.
    platform::text::utf8::forEach(trimmed, [&](char32_t, std::size_t, std::size_t, bool) { ++scalars; });
    if (scalars < 1 || scalars > 4000)
        throw PellamFilmError(path, "A generation prompt must have 1–4000 Unicode characters after trimming.");
    return std::string(trimmed);
}

PellamFilm::Render PellamFilm::Render::decode(const JSONValue* value, const std::string& path) {
    const auto& members = requireObject(value, {"kind", "model", "prompt", "params", "inputs", "context"}, path);
    Render render;
    // The kind is settled first because validateRender needs its raw value to judge the inputs and
    // params.
    const auto* kind = member(members, "kind");
    const auto kindCase = kind && kind->stringValue() ? fromRaw<Kind>(*kind->stringValue()) : std::nullopt;
    if (!kindCase) throw PellamFilmError(path + ".kind", "Official shots accept image, text_to_video or image_to_video.");
    render.kind = *kindCase;
    // Leaving out params or inputs means an empty object, the same as the struct's defaults. The
    // result is a JSON object in every case that returns, so objectValue() can be dereferenced
    // below.
    const auto object = [&](std::string_view key) {
        const auto* found = member(members, key);
        if (!found) return JSONValue(JSONValue::Object{});
        if (!found->isObject()) throw PellamFilmError(path + "." + std::string(key), "Expected an object.");
        return *found;
    };
    render.params = object("params");
    render.inputs = object("inputs");
    film::validateRender(*render.inputs.objectValue(), rawValue(render.kind), *render.params.objectValue(),
                         path + ".inputs");
    render.model = requireBoundedString(member(members, "model"), path + ".model", 160);
    render.prompt = decodePrompt(member(members, "prompt"), path + ".prompt");
    render.context = Context::decode(member(members, "context"), path + ".context");
    return render;
}

// Reads the cut at one seam and holds it against the two sides it joins. `earlier` and `later`
// follow film time, not which shot is being decoded, so the caller has to put them in order. An
// intentional cut passes three checks in turn: its reason, its reset fields against the real
// differences, and its offscreen actions.
PellamFilm::Cut PellamFilm::Cut::decode(const JSONValue* value, const std::string& path, Side earlier, Side later) {
    const auto& members = requireObject(value, {"type", "reason", "reset_fields", "offscreen_actions"}, path);
    const auto* type = member(members, "type");
    const std::string* typeText = type ? type->stringValue() : nullptr;
    if (typeText && *typeText == "continuous") {
        // State equality includes the completed actions, so nothing may happen off screen in a
        // continuous cut either. A gaze that differs between the sides already calls for an
        // intentional cut.
        if (members.size() != 1 || earlier.state != later.state || earlier.soundBedID != later.soundBedID)
            throw PellamFilmError(path, "A continuous cut must preserve every boundary state and sound bed; reset "
                                        "flags are not allowed.");
        return continuous();
    }
    // "continuous" was dealt with above, as it is no Kind and would be taken for an unsupported
    // type here.
    const auto kind = typeText ? fromRaw<Kind>(*typeText) : std::nullopt;
    const auto* resets = member(members, "reset_fields");
    if (!kind || !resets || !resets->isArray())
        throw PellamFilmError(path, "Declare a supported cut type, reason and exact reset_fields.");

    Intentional cut;
    cut.kind = *kind;
    cut.reason = requireBoundedString(member(members, "reason"), path + ".reason", 160);
    // The lower limit is counted in UTF-16 units, so a character outside the basic plane counts as
    // two.
    if (platform::text::utf16Length(cut.reason) < 8)
        throw PellamFilmError(path + ".reason", "Explain the intentional cut in 8–160 characters.");

    const std::string resetPath = path + ".reset_fields";
    std::set<ResetField> listed;
    for (const auto& element : *resets->arrayValue()) {
        const std::string* name = element.stringValue();
        const auto field = name ? fromRaw<ResetField>(*name) : std::nullopt;
        // The order matters: the field is dereferenced only once it is known to exist, and the
        // insert comes last and fails on a repeat.
        if (!field || !filmdecode::mayReset(cut.kind, *field) || !listed.insert(*field).second)
            throw PellamFilmError(resetPath, "Invalid or repeated reset field for this cut.");
    }
    std::set<ResetField> changed;
    const auto before = earlier.state.boundaryFields();
    const auto after = later.state.boundaryFields();
    for (const auto field : allResetFields()) {
        // The sound bed belongs to the shot's sound and not to its state, so it has no entry in
        // the two maps; looking it up there would throw.
        if (field == ResetField::soundBed) {
            if (earlier.soundBedID != later.soundBedID) changed.insert(field);
        } else {
            const std::string key(rawValue(field));
            if (before.at(key) != after.at(key)) changed.insert(field);
        }
    }
    // The match is exact in both directions. If gaze and lighting differ in a time jump, both must
    // be listed, and adding an unchanged grip fails as well. An empty list is right when nothing
    // differs.
    if (listed != changed) throw PellamFilmError(resetPath, "List exactly the changed boundary fields.");
    cut.resetFields.assign(listed.begin(), listed.end());
    // The set is in enumeration order, where actor_position comes before action_phase; by raw text
    // it is the other way round. Either way the order in the JSON read is lost, so cuts that list
    // the same fields differently compare equal.
    std::sort(cut.resetFields.begin(), cut.resetFields.end(),
              [](ResetField a, ResetField b) { return rawValue(a) < rawValue(b); });

    const std::string offscreenPath = path + ".offscreen_actions";
    if (const auto* offscreen = member(members, "offscreen_actions"))
        cut.offscreenActions = requireActionIDs(offscreen, offscreenPath);
    // Leaving the member out means no offscreen actions, and then both sides must have completed
    // the same ones. If the earlier side has {a} and the later {a, b}, the list must be exactly
    // ["b"].
    if (!filmdecode::leadsTo(earlier.state.completedActions, cut.offscreenActions, later.state.completedActions))
        throw PellamFilmError(offscreenPath,
                              "Preserve completed actions and explicitly name every new offscreen action.");
    return Cut{std::move(cut)};
}

// Reads the shot on one side of the current one. `expected` comes from the shot's position in the
// film, and `shot` and `sound` must already be decoded because the cut is checked against them.
std::optional<PellamFilm::Neighbor> PellamFilm::Neighbor::decode(const JSONValue* value, std::string_view side,
                                                                 bool expected, const Shot& shot,
                                                                 const Sound& sound) {
    const std::string path = "film." + std::string(side);
    if (!expected) {
        // At either end of the film the member may be absent or null; anything else is an error,
        // even a well-formed neighbour.
        if (!value || value->isNull()) return std::nullopt;
        throw PellamFilmError(path, "There is no neighbor at this end of the film.");
    }
    const bool isPrevious = side == "previous";
    // The neighbour gives just the state that touches this shot: the exit of the previous one or
    // the entry of the next.
    const std::string boundary = isPrevious ? "exit" : "entry";
    const auto& members = requireObject(value, {"shot_id", "render", "sound_bed_id", "cut", boundary}, path);
    Neighbor neighbor;
    neighbor.shotID = requireBoundedString(member(members, "shot_id"), path + ".shot_id", 80);
    if (neighbor.shotID == shot.id)
        throw PellamFilmError(path + ".shot_id", "A neighbor cannot be the current shot.");
    neighbor.soundBedID = requireBoundedString(member(members, "sound_bed_id"), path + ".sound_bed_id", 80);
    neighbor.state = State::decode(member(members, boundary), path + "." + boundary);
    neighbor.render = Render::decode(member(members, "render"), path + ".render");
    // A Side holds references, so the neighbour's state and sound bed must be filled in before the
    // cut is decoded, and both must stay alive during that call.
    const Cut::Side theirs{neighbor.state, neighbor.soundBedID};
    const Cut::Side ours{isPrevious ? shot.entry : shot.exit, sound.bedID};
    // For the previous shot the seam runs from its exit to our entry, for the next shot from our
    // exit to its entry. Swapped sides would make the offscreen actions look like lost ones.
    neighbor.cut = Cut::decode(member(members, "cut"), path + ".cut", isPrevious ? theirs : ours,
                               isPrevious ? ours : theirs);
    return neighbor;
}

PellamFilm PellamFilm::decode(const JSONValue& value) {
    const auto& members = requireObject(
        value, {"intent", "category", "footage", "context", "shot", "previous", "next", "sound"}, "film");
    const auto fixed = [&](std::string_view key, std::string_view expected) {
        const auto* found = member(members, key);
        return found && found->stringValue() && *found->stringValue() == expected;
    };
    if (!fixed("intent", "original_film") || !fixed("category", "science_fiction") || !fixed("footage", "none"))
        throw PellamFilmError("film", "Only original_film / science_fiction / none is supported.");
    PellamFilm film;
    // The shot and the sound come before the neighbours, which are checked against both.
    film.shot = Shot::decode(member(members, "shot"));
    film.sound = Sound::decode(member(members, "sound"));
    film.context = Context::decode(member(members, "context"), "film.context");
    // In a film of 3 shots, index 0 expects just a next shot, index 1 both neighbours and index 2
    // just a previous one. A film with a single shot has neither.
    film.previous = Neighbor::decode(member(members, "previous"), "previous", film.shot.index > 0, film.shot, film.sound);
    film.next = Neighbor::decode(member(members, "next"), "next", film.shot.index < film.shot.total - 1, film.shot,
                                 film.sound);
    // Each neighbour was compared with the current shot on its own; only here are both known, so
    // that the three ids can be told to differ.
    if (film.previous && film.next && film.previous->shotID == film.next->shotID)
        throw PellamFilmError("film", "Neighbor shot ids must be distinct.");
    return film;
}

}  // namespace tavlen
