#pragma once
// A small film plan an agent could write: shots joined by continuous cuts under one sound bed,
// rendered text to video by a model the test catalogue offers, and a timeline of tiny ffmpeg
// media the shots and cues bind to. Each case changes only what it tests.
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/film/PellamFilm.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "core/media/FileURL.h"
#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace filmauthoring {

using mcpkit::JSONValue;
using tavlen::PellamFilm;

struct ShotSpec {
    std::string id;
    std::vector<std::string> actions;  // the shot's new visible actions
    std::string prompt = "A pilot crosses the bridge.";
    std::int64_t revision = 1;
};

inline PellamFilm::Context context() {
    PellamFilm::Context c;
    c.environment = PellamFilm::Context::Environment::interior;
    c.lightSource = PellamFilm::Context::LightSource::practical;
    c.shotTask = PellamFilm::Context::ShotTask::readAction;
    return c;
}

inline PellamFilm::Render render(const std::string& prompt, const std::string& model = "veo-fast") {
    PellamFilm::Render r;
    r.kind = PellamFilm::Render::Kind::textToVideo;
    r.model = model;
    r.prompt = prompt;
    r.context = context();
    return r;
}

inline PellamFilm::State state(std::vector<std::string> completed) {
    std::sort(completed.begin(), completed.end());
    PellamFilm::State s;
    s.actorPosition = "at the console";
    s.grip = "empty hands";
    s.propLocation = "wrench on the desk";
    s.actionPhase = "settled";
    s.spatialRelation = "facing the window";
    s.gaze = "at the stars";
    s.screenDirection = "left to right";
    s.lighting = "blue night light";
    s.completedActions = std::move(completed);
    return s;
}

// The film records of the shots in story order: each shot starts where the previous one ended,
// so every cut is continuous.
inline std::vector<PellamFilm> films(const std::vector<ShotSpec>& specs) {
    std::vector<PellamFilm> out;
    std::vector<std::string> done;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        PellamFilm f;
        f.context = context();
        f.shot.id = specs[i].id;
        f.shot.index = static_cast<std::int64_t>(i);
        f.shot.total = static_cast<std::int64_t>(specs.size());
        f.shot.revision = specs[i].revision;
        f.shot.entry = state(done);
        done.insert(done.end(), specs[i].actions.begin(), specs[i].actions.end());
        f.shot.exit = state(done);
        f.shot.actions = specs[i].actions;
        f.sound = {"bed-hum", "low drone", "engine hum", "soft steps"};
        out.push_back(f);
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i > 0)
            out[i].previous = PellamFilm::Neighbor{out[i - 1].shot.id, render(specs[i - 1].prompt), "bed-hum",
                                                   PellamFilm::Cut::continuous(), out[i - 1].shot.exit};
        if (i + 1 < out.size())
            out[i].next = PellamFilm::Neighbor{out[i + 1].shot.id, render(specs[i + 1].prompt), "bed-hum",
                                               PellamFilm::Cut::continuous(), out[i + 1].shot.entry};
    }
    return out;
}

// A JSON object with one member set (or removed when `value` is none).
inline JSONValue with(const JSONValue& object, const std::string& key, std::optional<JSONValue> value) {
    JSONValue::Object members = object.objectValue() ? *object.objectValue() : JSONValue::Object{};
    if (value) members.insert_or_assign(key, *value);
    else members.erase(key);
    return JSONValue(std::move(members));
}

// The shot objects of the specs, each with its film and render only.
inline std::vector<JSONValue> shotObjects(const std::vector<ShotSpec>& specs) {
    std::vector<JSONValue> out;
    const std::vector<PellamFilm> records = films(specs);
    for (std::size_t i = 0; i < specs.size(); ++i)
        out.push_back(JSONValue::object({{"film", records[i].jsonValue()}, {"render", render(specs[i].prompt).jsonValue()}}));
    return out;
}

inline JSONValue plan(const std::string& story, std::vector<JSONValue> shots, std::optional<std::vector<JSONValue>> cues = {}) {
    JSONValue p = JSONValue::object({{"story", story}, {"shots", JSONValue(JSONValue::Array(std::move(shots)))}});
    if (cues) p = with(p, "sound_cues", JSONValue(JSONValue::Array(std::move(*cues))));
    return p;
}

inline tavlen::PellamCatalog catalogue() {
    return *tavlen::PellamCatalog::decode(JSONValue::decode(
        R"({"models":[{"id":"veo-fast","kind":"text_to_video","params":{"resolution":["720p"]}},)"
        R"({"id":"nano2","kind":"image","params":{}}]})"));
}

// A clip of one second of the shared H.264 + AAC fixture (or of `file`) placed at `at`.
inline tavlen::EditClip clip(const char* uuid, double at, const std::filesystem::path& file, bool audio) {
    tavlen::EditClip c;
    c.id = *platform::Uuid::fromString(uuid);
    c.sourceURL = tavlen::FileURL::fromPath(file);
    c.sourceDuration = 1;
    c.timelineStart = at;
    tavlen::MediaInfo info;
    info.duration = 1;
    info.hasAudio = audio;
    info.frameRate = 24;
    info.displaySize = {320, 240};
    c.info = info;
    return c;
}

// Four one-second video clips with sound on the main track (one for each of three shots and a
// spare), an audio-only clip and a still picture without sound on lanes of their own.
struct Project {
    static constexpr const char* first = "A1000000-0000-4000-8000-000000000001";
    static constexpr const char* second = "B2000000-0000-4000-8000-000000000002";
    static constexpr const char* third = "C3000000-0000-4000-8000-000000000003";
    static constexpr const char* voice = "D4000000-0000-4000-8000-000000000004";
    static constexpr const char* still = "E5000000-0000-4000-8000-000000000005";
    static constexpr const char* spare = "F6000000-0000-4000-8000-000000000006";

    tavlen::TimelineState timeline;

    Project() {
        const auto& media = mediatest::fixtures();
        timeline.mainClips = std::vector<tavlen::EditClip>{clip(first, 0, media.h264Audio, true),
                                                           clip(second, 1, media.h264Audio, true),
                                                           clip(third, 2, media.h264Audio, true),
                                                           clip(spare, 3, media.h264Audio, true)};
        tavlen::EditClip audio = clip(voice, 0, media.audioOnly, true);
        audio.isAudioOnly = true;
        audio.info = std::nullopt;  // an audio-only clip is heard without its probe
        tavlen::EditClip picture = clip(still, 0, media.still, false);
        picture.info = std::nullopt;
        tavlen::EditLane voices, overlay;
        voices.clips = std::vector<tavlen::EditClip>{audio};
        overlay.clips = std::vector<tavlen::EditClip>{picture};
        timeline.audioTracks = std::vector<tavlen::EditLane>{voices};
        timeline.overlayTracks = std::vector<tavlen::EditLane>{overlay};
    }

    static platform::Uuid id(const char* text) { return *platform::Uuid::fromString(text); }
    // The id as the agent sees it: the first eight characters, lower case.
    static std::string shortID(const char* text) {
        std::string s(text, 8);
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    }
};

// The refusal of `body` as "field: message" (a tool error as "tool: message"), or "accepted".
inline std::string refusal(const std::function<void()>& body) {
    try {
        body();
    } catch (const tavlen::PellamFilmError& error) {
        return error.description();
    } catch (const tavlen::AIToolError& error) {
        return "tool: " + error.message();
    }
    return "accepted";
}

}  // namespace filmauthoring
