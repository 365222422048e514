/*
 * Builds the plan to store from the agent's JSON in several passes. Every shot is first decoded
 * without its evidence, so that the whole graph can be built; renders that differ from the stored
 * plan are then checked against the catalogue. Bindings, reviews and anchors follow, because they
 * are judged against that graph, and the sound cues come last. A result equal to the stored plan
 * gives back the stored plan with its revision untouched.
 */
#include "Tavlen/ai/film/AIFilmPlanAuthoring.h"

#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/ai/film/AIFilmOutputReview.h"
#include "Tavlen/ai/film/AIFilmOutputSnapshot.h"
#include "Tavlen/ai/film/AIFilmPlanJSON.h"
#include "Tavlen/ai/film/AIFilmProductionGraph.h"
#include "Tavlen/ai/film/AIFilmSoundCueAuthoring.h"
#include "Tavlen/ai/film/AIFilmSourceAnchors.h"
#include "Tavlen/ai/film/AIFilmStoredEvidence.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/film/PellamFilmFields.h"
#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <set>

namespace tavlen::AIFilmProductionGraph {

namespace {

using mcpkit::JSONValue;
using film::member;

// A member sent as null counts the same as a missing one; both give a null pointer.
const JSONValue* planAuthoringPresent(const JSONValue::Object& object, std::string_view key) {
    const JSONValue* value = member(object, key);
    return value && !value->isNull() ? value : nullptr;
}

// Shots are matched by the id inside their film, not by position, so reordering a plan does not
// lose stored evidence. The pointer leads into `stored` and is good only as long as that vector
// is; null means the shot is new.
const Shot* planAuthoringStoredShot(const std::vector<Shot>& stored, std::string_view id) {
    for (const Shot& shot : stored)
        if (shot.film.shot.id == id) return &shot;
    return nullptr;
}

std::string planAuthoringShotPath(std::size_t index) { return "production.shots[" + std::to_string(index) + "]"; }

// The stored anchors as the agent saw them; none when one of them cannot be written, so that
// whatever the agent sent counts as changed.
std::optional<JSONValue> planAuthoringStoredAnchors(const std::vector<FilmProductionState::SourceAnchor>& anchors) {
    JSONValue::Array written;
    try {
        for (const FilmProductionState::SourceAnchor& anchor : anchors)
            written.push_back(AIFilmProductionCapture::anchorJSON(anchor));
    } catch (const std::exception&) {
        // An empty optional equals no JSON value at all, so the comparison in planAuthoringAnchors
        // fails and the anchors are built anew.
        return std::nullopt;
    }
    return JSONValue(std::move(written));
}

// Keeps the stored anchors, without checking them against the timeline again, when the sent JSON
// equals their written form; otherwise each one is built anew. A missing member reads as an empty
// list, so leaving it out drops the stored anchors. An explicit null is no list and is refused.
std::vector<FilmProductionState::SourceAnchor> planAuthoringAnchors(const JSONValue* value, const Shot* stored,
                                                                    std::size_t index, const std::vector<Shot>& graph,
                                                                    const TimelineState& timeline,
                                                                    const std::set<std::filesystem::path>& readable) {
    const JSONValue given = value ? *value : JSONValue(JSONValue::Array{});
    const std::vector<FilmProductionState::SourceAnchor> kept =
        stored ? stored->record.anchors : std::vector<FilmProductionState::SourceAnchor>{};
    if (planAuthoringStoredAnchors(kept) == given) return kept;

    const JSONValue::Array* elements = given.arrayValue();
    if (!elements || elements->size() > 2)
        throw PellamFilmError("production.anchors", "Expected at most one first and one last anchor.");
    std::vector<FilmProductionState::SourceAnchor> anchors;
    for (const JSONValue& element : *elements)
        anchors.push_back(AIFilmProductionCapture::anchor(element, graph[index], graph, timeline, readable));
    // With at most two anchors this one comparison finds every duplicate: two first anchors fail,
    // a first and a last pass in either order.
    if (anchors.size() == 2 && anchors[0].role == anchors[1].role)
        throw PellamFilmError("production.anchors", "Each input role has at most one source anchor.");
    return anchors;
}

}  // namespace

FilmProductionState::Shot authoredShot(const JSONValue& value, std::size_t index, const std::vector<Shot>& stored,
                                       const AIShortIDs& ids) {
    const std::string path = planAuthoringShotPath(index);
    // The evidence keys are accepted here but not read; validateAuthored reads them once the graph
    // exists.
    const JSONValue::Object& object =
        requireObject(value, {"film", "render", "clip_id", "output_binding", "output_review", "anchors"}, path);

    const JSONValue* filmValue = member(object, "film");
    const PellamFilm film = PellamFilm::decode(filmValue ? *filmValue : JSONValue());
    const PellamFilm::Render render = PellamFilm::Render::decode(member(object, "render"), path + ".render");

    const Shot* storedShot = planAuthoringStoredShot(stored, film.shot.id);
    const std::optional<platform::Uuid> storedClip = storedShot ? storedShot->record.outputClipID : std::nullopt;

    FilmProductionState::Shot record;
    if (const JSONValue* clipValue = planAuthoringPresent(object, "clip_id")) {
        const std::string text = requireBoundedString(clipValue, path + ".clip_id", 80);
        // The stored clip written out in full stays bound even when it left the timeline.
        const std::optional<platform::Uuid> whole = platform::Uuid::fromString(text);
        // The test for a stored clip must come first. Without one, a text that is no UUID would
        // compare two empty optionals as equal, and an empty one would be dereferenced. Other
        // texts, short ids included, go through the resolver.
        record.outputClipID = storedClip && whole == storedClip ? *storedClip : ids.resolve(text);
    }
    // The stored text is encoded from the decoded values, so it does not carry over the layout of
    // the agent's own JSON.
    record.film = film.jsonValue().encodedData();
    record.render = render.jsonValue().encodedData();
    return record;
}

// Say the shot's clip is unchanged, its stored binding is A and its output now fingerprints as B.
// Sending nothing or A keeps A, sending B rebinds, and sending C is refused. If the clip is a
// different one, only nothing or that clip's current fingerprint is accepted, so A no longer
// helps.
std::optional<std::string> authoredOutputBinding(const JSONValue* value, const Shot& shot, const Shot* stored,
                                                 const TimelineState& timeline) {
    std::optional<std::string> given;
    if (value && !value->isNull()) {
        // The form of the text is checked before the clip is looked at, so a malformed binding is
        // refused as such even on an unbound shot.
        given = requireBoundedString(value, "production.output_binding", 64);
        AIFilmProductionEvidence::requireFingerprint(*given);
    }
    const std::optional<platform::Uuid>& clip = shot.record.outputClipID;
    if (!clip) {
        if (given) throw PellamFilmError("production.output_binding", "An unbound shot has no output binding.");
        return std::nullopt;
    }
    // The same clip keeps its binding, stale or not, unless the agent sends another one.
    if (stored && stored->record.outputClipID == clip) {
        if (!given) return stored->record.boundSourceFingerprint;
        if (given == stored->record.boundSourceFingerprint) return given;
    }
    // Reached for a new shot, another clip, or a binding that differs from the stored one. The
    // snapshot is taken for picture use, so the clip's sound settings do not enter the
    // fingerprint.
    const std::string current =
        AIFilmProductionEvidence::fingerprint(AIFilmProductionEvidence::outputSnapshot(*clip, timeline, true));
    if (!given || *given == current) return current;
    throw PellamFilmError("production.output_binding",
                          "Echo expected_snapshots.output_binding to rebind this changed output, or clear the old "
                          "binding when choosing a different clip_id.");
}

FilmProductionState validateAuthored(const JSONValue& production, std::int64_t expectedRevision,
                                     const std::optional<FilmProductionState>& stored, const TimelineState& timeline,
                                     const std::set<std::filesystem::path>& readableFiles,
                                     const PellamCatalog* catalog) {
    const JSONValue::Object& object = requireObject(production, {"story", "shots", "sound_cues"}, "production");
    const std::string story = requireBoundedString(member(object, "story"), "production.story", 2000);
    const JSONValue::Array& elements = requireBoundedList(member(object, "shots"), "production.shots", 100);
    if (elements.empty()) throw PellamFilmError("production.shots", "A story needs at least one shot.");

    const AIShortIDs ids(timeline);
    const std::vector<Shot> storedGraph = stored ? shots(*stored) : std::vector<Shot>{};

    FilmProductionState candidate;
    // A provisional revision, so that the graph can be built before it is known whether anything
    // changed. It stays at the revision the agent read, which lets an unchanged plan compare equal
    // further down; a first plan read at 0 is raised to 1.
    candidate.revision = std::max<std::int64_t>(expectedRevision, 1);
    candidate.story = story;
    for (std::size_t i = 0; i < elements.size(); ++i)
        candidate.shots.push_back(authoredShot(elements[i], i, storedGraph, ids));
    const std::vector<Shot> graph = shots(candidate);
    checkRevisions(graph, storedGraph);

    for (const Shot& shot : graph) {
        const Shot* storedShot = planAuthoringStoredShot(storedGraph, shot.film.shot.id);
        // A render equal to the stored one passes without the catalogue, so story, evidence and
        // cues can be edited while nothing is cached. A shot whose id is not in the stored plan
        // counts as new and needs the catalogue.
        if (storedShot && storedShot->render == shot.render) continue;
        if (!catalog)
            throw PellamFilmError("production.render",
                                  "Read get_status models=true or prepare_references before writing new render "
                                  "specifications; saving never fetches a catalog silently.");
        catalog->checkPublicRender(shot.render, "production.render");
    }

    for (std::size_t i = 0; i < graph.size(); ++i) {
        // The pointer needs no test, since authoredShot has already required every element to be
        // an object. From here on, elements, graph and candidate.shots are read by the same index.
        const JSONValue::Object& element = *elements[i].objectValue();
        const Shot* storedShot = planAuthoringStoredShot(storedGraph, graph[i].film.shot.id);
        FilmProductionState::Shot& record = candidate.shots[i];
        record.boundSourceFingerprint =
            authoredOutputBinding(member(element, "output_binding"), graph[i], storedShot, timeline);
        const std::optional<FilmProductionState::OutputReview> storedReview =
            storedShot ? storedShot->record.review : std::nullopt;
        record.review = AIFilmProductionEvidence::decodeOutputReview(member(element, "output_review"), i, graph,
                                                                     storedReview, timeline);
        record.anchors =
            planAuthoringAnchors(member(element, "anchors"), storedShot, i, graph, timeline, readableFiles);
    }

    const JSONValue* cueValue = member(object, "sound_cues");
    // Has to live as long as `cues`, which may refer into it. A plan sent without cues therefore
    // ends up with none, whatever was stored.
    const JSONValue noCues{JSONValue::Array{}};
    const JSONValue::Array& cues =
        requireBoundedList(cueValue ? cueValue : &noCues, "production.sound_cues", 400);
    const std::vector<FilmProductionState::SoundCue> storedCues =
        stored ? stored->soundCues : std::vector<FilmProductionState::SoundCue>{};
    std::set<std::string> cueIDs;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        candidate.soundCues.push_back(authoredSoundCue(
            cues[i], "production.sound_cues[" + std::to_string(i) + "]", graph, storedCues, timeline, ids));
        cueIDs.insert(candidate.soundCues.back().id);
    }
    // The set drops repeats: the ids a, b, a leave two entries for three cues, and the plan is
    // refused.
    if (cueIDs.size() != candidate.soundCues.size())
        throw PellamFilmError("production.sound_cues", "Cue ids must be unique.");

    // Called for its checks alone, now that evidence and cues are filled in; the returned graph is
    // dropped.
    shots(candidate);
    if (stored && *stored == candidate) return *stored;
    // A plan at the highest revision can still be sent back unchanged, but no longer changed
    // (the step past it is refused, never wrapped around).
    candidate.revision = std::min(expectedRevision, maximumRevision) + 1;
    // Run again because the revision has changed since the call above.
    shots(candidate);
    return candidate;
}

}  // namespace tavlen::AIFilmProductionGraph
