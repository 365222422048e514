#pragma once
// The film story of the shared plan fixtures as an agent writes it into save_project, the
// catalogue it was read against, and a timeline of tiny ffmpeg media its shots and cues bind to.
// Each case changes only what it tests.
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/film/PellamFilm.h"
#include "Tavlen/tests/ai/film/FilmPlanFixtures.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "core/media/FileURL.h"
#include "model/timeline/TimelineState.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace filmauthoring {

using mcpkit::JSONValue;
using tavlen::PellamFilm;

// A JSON object with one member set (or removed when `value` is none).
inline JSONValue with(const JSONValue& object, const std::string& key, std::optional<JSONValue> value) {
    JSONValue::Object members = object.objectValue() ? *object.objectValue() : JSONValue::Object{};
    if (value) members.insert_or_assign(key, *value);
    else members.erase(key);
    return JSONValue(std::move(members));
}

// The shot objects of the story as the agent writes them: film and render only.
inline std::vector<JSONValue> shotObjects(const filmplan::Story& story) {
    std::vector<JSONValue> out;
    for (std::size_t i = 0; i < story.size(); ++i)
        out.push_back(JSONValue::object({{"film", story.film(i)}, {"render", story.renders[i]}}));
    return out;
}

inline JSONValue plan(const std::string& story, std::vector<JSONValue> shots,
                      std::optional<std::vector<JSONValue>> cues = {}) {
    JSONValue p = JSONValue::object({{"story", story}, {"shots", JSONValue(JSONValue::Array(std::move(shots)))}});
    if (cues) p = with(p, "sound_cues", JSONValue(JSONValue::Array(std::move(*cues))));
    return p;
}

// The cached catalogue: it offers the story's render model, from text or from a first frame, with
// the parameter it uses.
inline tavlen::PellamCatalog catalogue() {
    return *tavlen::PellamCatalog::decode(JSONValue::decode(
        R"({"models":[{"id":"pellam-film-1","kind":"text_to_video","params":{"mode":["frames"]}},)"
        R"({"id":"pellam-film-1","kind":"image_to_video","params":{"mode":["frames"]}},)"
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

namespace tavlen {
// A plan in a failed expectation reads as its stored form, not as bytes.
inline void PrintTo(const FilmProductionState& plan, std::ostream* os) { *os << plan.toJson().dump(); }
}  // namespace tavlen
