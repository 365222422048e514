#pragma once
// Valid film production plans for tests: an n-shot story whose film records link each shot to
// its neighbours (continuous cuts, one new action per shot, one sound bed), with valid reviews,
// anchors and sound cues to attach. Each case changes only what it breaks.
#include "Tavlen/media/frames/SourceFrameReader.h"
#include "Tavlen/tests/cloud/film/FilmFixtures.h"
#include "core/film/FilmProductionState.h"
#include "mcp-kit/JSONValue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace filmplan {

using mcpkit::JSONValue;
using tavlen::FilmProductionState;

inline std::string shotID(std::size_t i) { return "shot-" + std::to_string(i + 1); }
// The one new visible action of shot i. A state holds at most 24 completed actions, so only the
// first 24 shots of a story show a new one.
inline constexpr std::size_t shotsWithActions = 24;
inline std::string actionID(std::size_t i) { return "action_" + std::to_string(i + 1); }
inline bool hasAction(std::size_t i) { return i < shotsWithActions; }

inline JSONValue context() {
    return JSONValue::object({{"environment", "interior"}, {"light_source", "practical"}, {"shot_task", "read_action"}});
}

// The boundary state once the first `done` actions of the story are complete; nothing else changes
// along the story, so every cut can be continuous.
inline JSONValue state(std::size_t done) {
    JSONValue::Array completed;
    for (std::size_t i = 0; i < std::min(done, shotsWithActions); ++i) completed.emplace_back(actionID(i));
    std::sort(completed.begin(), completed.end(),
              [](const JSONValue& a, const JSONValue& b) { return *a.stringValue() < *b.stringValue(); });
    return JSONValue::object({{"actor_position", "by the hatch"},
                              {"hand", "right"},
                              {"grip", "holds the wrench"},
                              {"prop_location", "wrench in hand"},
                              {"action_phase", "working"},
                              {"spatial_relation", "left of the console"},
                              {"gaze", "at the valve"},
                              {"screen_direction", "left to right"},
                              {"lighting", "red alarm light"},
                              {"completed_actions", JSONValue(std::move(completed))}});
}

// A text-to-video render of shot i; no input files.
inline JSONValue render(std::size_t i) {
    return JSONValue::object({{"kind", "text_to_video"},
                              {"model", "pellam-film-1"},
                              {"prompt", "Shot " + std::to_string(i + 1) + ": the pilot works on the valve."},
                              {"params", JSONValue::object({{"mode", "frames"}})},
                              {"inputs", JSONValue(JSONValue::Object{})},
                              {"context", context()}});
}

inline constexpr std::string_view soundBedID = "bed-engine";

inline JSONValue sound() {
    return JSONValue::object(
        {{"bed_id", std::string(soundBedID)}, {"music", "low drone"}, {"environment", "hum"}, {"foley", "metal creak"}});
}

struct Story {
    std::string story = "A pilot keeps a failing ship alive, one repair at a time.";
    std::vector<JSONValue> renders;         // one per shot; neighbours repeat them
    std::vector<std::int64_t> revisions;    // one per shot

    std::size_t size() const { return renders.size(); }

    // The film record of shot i, its neighbours declared with their renders and boundary states.
    JSONValue film(std::size_t i) const {
        const std::size_t n = size();
        JSONValue::Array actions;
        if (hasAction(i)) actions.emplace_back(actionID(i));
        JSONValue::Object members{
            {"intent", "original_film"},
            {"category", "science_fiction"},
            {"footage", "none"},
            {"context", context()},
            {"shot", JSONValue::object({{"id", shotID(i)},
                                        {"index", i},
                                        {"total", n},
                                        {"revision", revisions.at(i)},
                                        {"entry", state(i)},
                                        {"exit", state(i + 1)},
                                        {"actions", JSONValue(std::move(actions))}})},
            {"sound", sound()},
        };
        const auto neighbour = [&](std::size_t j, const char* boundary, std::size_t done) {
            return JSONValue::object({{"shot_id", shotID(j)},
                                      {"render", renders.at(j)},
                                      {"sound_bed_id", std::string(soundBedID)},
                                      {"cut", JSONValue::object({{"type", "continuous"}})},
                                      {boundary, state(done)}});
        };
        if (i > 0) members.emplace("previous", neighbour(i - 1, "exit", i));
        if (i + 1 < n) members.emplace("next", neighbour(i + 1, "entry", i + 1));
        return JSONValue(std::move(members));
    }

    // Shot i as stored: canonical JSON bytes of its film and render, nothing bound.
    FilmProductionState::Shot storedShot(std::size_t i) const {
        FilmProductionState::Shot shot;
        shot.film = film(i).encodedString();
        shot.render = renders.at(i).encodedString();
        return shot;
    }

    // Shot i as stored with members of its film changed (paths such as "shot.id" or
    // "next.render.prompt"); an edit without a value removes the member.
    using FilmEdits = std::vector<std::pair<std::string, std::optional<JSONValue>>>;
    FilmProductionState::Shot storedShotWith(std::size_t i, const FilmEdits& edits) const {
        JSONValue changed = film(i);
        for (const auto& [path, value] : edits) changed = filmtest::withMember(changed, path, value);
        FilmProductionState::Shot shot = storedShot(i);
        shot.film = changed.encodedString();
        return shot;
    }

    FilmProductionState plan(std::int64_t revision = 1) const {
        FilmProductionState plan;
        plan.revision = revision;
        plan.story = story;
        for (std::size_t i = 0; i < size(); ++i) plan.shots.push_back(storedShot(i));
        return plan;
    }
};

// A story of n shots, every shot at revision 1.
inline Story story(std::size_t n) {
    Story s;
    for (std::size_t i = 0; i < n; ++i) {
        s.renders.push_back(render(i));
        s.revisions.push_back(1);
    }
    return s;
}

// A well-formed fingerprint made of one repeated lower-case hexadecimal digit.
inline std::string fingerprint(char digit = 'a') { return std::string(64, digit); }

inline FilmProductionState::SeamReview seamReview() {
    return {{10.0, 10.5}, "The cut holds the pilot's hand on the wrench.", fingerprint('c')};
}

// A valid output review with one action sample and both seams.
inline FilmProductionState::OutputReview review(std::size_t shot = 0) {
    FilmProductionState::OutputReview r;
    r.sourceTimes = {0.0, 0.5, 1.0};
    r.notes = "The valve turns once, the light stays red.";
    r.actionSamples = {{actionID(shot), {0.5}, "The hand turns the valve."}};
    r.sourceFingerprint = fingerprint('b');
    r.previous = seamReview();
    r.next = seamReview();
    return r;
}

// Complete version-1 source-frame evidence of made-up files (its form only is valid; nothing on
// disk is named).
inline JSONValue sourceFrameEvidence() {
    const auto time = [](std::int64_t value, std::int32_t scale) {
        tavlen::SampleTime t;
        t.value = value;
        t.timescale = scale;
        t.valid = true;
        return tavlen::SourceFrameReader::timeJSON(t);
    };
    const auto identity = [](const char* path) {
        return JSONValue::object(
            {{"path", path}, {"device", "2049"}, {"inode", "131"}, {"bytes", "4096"}, {"modified", 1700000000.5}});
    };
    return JSONValue::object(
        {{"version", 1.0},
         {"scope", "upright_source"},
         {"source_clip_uuid", "8E1B6B2C-4B7A-4D55-9C53-0D1E2F3A4B5C"},
         {"source_file", "/var/film/source.mov"},
         {"source_file_identity", identity("/var/film/source.mov")},
         {"source_file_unchanged", true},
         {"used_source_window", JSONValue::object({{"start", 0.5}, {"duration", 1.0}, {"end", 1.5}, {"bounds", "half_open"}})},
         {"requested_source_time", time(600, 600)},
         {"actual_source_time", time(612, 600)},
         {"drift_source_seconds", 0.02},
         {"used_tolerance_fallback", false},
         {"used_tolerance", time(0, 1)},
         {"requested_in_used_window", true},
         {"actual_in_used_window", true},
         {"image", JSONValue::object({{"file", "/var/film/frame.png"}, {"file_identity", identity("/var/film/frame.png")}})}});
}

inline constexpr std::string_view anchorImageURL = "https://files.pellam.app/originals/acct/frame.png";

inline FilmProductionState::SourceAnchor anchor(FilmProductionState::Role role, std::size_t fromShot = 0) {
    FilmProductionState::SourceAnchor a;
    a.role = role;
    a.sourceEdge = role == FilmProductionState::Role::first ? FilmProductionState::SourceEdge::lastUsed
                                                            : FilmProductionState::SourceEdge::firstUsed;
    a.fromShotID = shotID(fromShot);
    a.assetURL = std::string(anchorImageURL);
    a.sourceFrame = sourceFrameEvidence().encodedString();
    a.fingerprint = fingerprint('d');
    return a;
}

// A valid cue of the layer on the given shots: a foley cue targets the new action of the first
// shot named (pass its index as `actionShot`), a silence cue recovers at its end.
inline FilmProductionState::SoundCue cue(std::string id, std::vector<std::size_t> shots,
                                         FilmProductionState::Layer layer = FilmProductionState::Layer::music,
                                         std::size_t actionShot = 0) {
    FilmProductionState::SoundCue c;
    c.id = std::move(id);
    for (const auto i : shots) c.shotIDs.push_back(shotID(i));
    c.layer = layer;
    c.purpose = "Carry the tension of the repair.";
    c.at = 1.0;
    c.duration = 2.0;
    if (layer == FilmProductionState::Layer::foley) c.actionID = actionID(actionShot);
    if (layer == FilmProductionState::Layer::silence) {
        c.silenceReason = "Let the hiss of the valve speak alone.";
        c.recoveryAt = c.at + c.duration;
    }
    return c;
}

}  // namespace filmplan
