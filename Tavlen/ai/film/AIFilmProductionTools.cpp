/*
 * Builds the JSON report of a stored film plan and turns an agent's plan argument into the plan to
 * install. For the report, the plan is decoded first, and a failure there ends in a short refusal
 * form. After that the timeline's derived forms and the evidence fingerprints are built once, and
 * the shot entries, the cue entries and the readiness part read them by index. The authoring step
 * compares revisions before anything else, then passes the decoded stored plan and the captured
 * evaluation to the graph's validation. Both only read the timeline; installing the returned plan
 * is left to the caller.
 */
#include "Tavlen/ai/film/AIFilmProductionTools.h"

#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/film/AIFilmEvidenceFingerprints.h"
#include "Tavlen/ai/film/AIFilmFrameGrid.h"
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/ai/film/AIFilmPlanAuthoring.h"
#include "Tavlen/ai/film/AIFilmPlanJSON.h"
#include "Tavlen/ai/film/AIFilmProductionCapture.h"
#include "Tavlen/ai/film/AIFilmProductionGraph.h"
#include "Tavlen/ai/film/AIFilmReadiness.h"
#include "Tavlen/ai/film/AIFilmStoredPlan.h"
#include "Tavlen/ai/film/AIFilmTimelineForms.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/media/frames/PellamFilmError.h"
#include "core/film/StoredFilmProduction.h"
#include "core/media/FileURL.h"
#include "model/timeline/TimelineState.h"

#include <exception>
#include <string>
#include <vector>

namespace tavlen::AIFilmProductionTools {

using mcpkit::JSONValue;
using AIFilmProductionGraph::Shot;

namespace {

// What get_timeline says of a failure: a production refusal with its field, anything else as it
// words itself.
std::string productionToolsDescription(const std::exception& error) {
    if (const auto* film = dynamic_cast<const PellamFilmError*>(&error)) return film->description();
    return error.what();
}

// The revision comes from the stored record, not from a decoded plan, because this form is used
// when decoding may have failed. The agent can thus still quote the right revision when it sends a
// replacement.
JSONValue productionToolsInvalidForm(long long revision, const std::string& message) {
    return JSONValue::object({{"revision", static_cast<double>(revision)},
                              {"status", "invalid_stored_production"},
                              {"message", message},
                              {"official_generation_allowed", false}});
}

AIFilmProductionEvidence::ClipFrameSpan productionToolsSpan(const EditClip& clip, const TimelineState& timeline) {
    return AIFilmProductionEvidence::ClipFrameSpan::of(clip, timeline.frameRate.fps());
}

// The seam members of one side of a shot's entry: the seam's fingerprint (none when its snapshot
// cannot be built) and, when both shots are bound to clips the timeline holds, the times a review
// of the cut samples.
void productionToolsSeamSide(JSONValue::Object& entry, const std::string& side, const Shot& left, const Shot& right,
                             const std::optional<std::string>& seam, const TimelineState& timeline) {
    // Without a seam fingerprint there is nothing to echo, so the whole side is left out, times
    // included. The fingerprint is written before the clips are looked up, so a side can carry a
    // snapshot without times.
    if (!seam) return;
    entry[side + "_snapshot"] = *seam;
    if (!left.record.outputClipID || !right.record.outputClipID) return;
    const EditClip* leftClip = timeline.clip(*left.record.outputClipID);
    const EditClip* rightClip = timeline.clip(*right.record.outputClipID);
    if (!leftClip || !rightClip) return;
    JSONValue::Array times;
    for (double t : AIFilmProductionEvidence::seamSampleTimes(productionToolsSpan(*leftClip, timeline),
                                                              productionToolsSpan(*rightClip, timeline)))
        times.emplace_back(t);
    entry[side + "_timeline_times"] = JSONValue(std::move(times));
}

// The entry of shot i from the report's fingerprints: each cut's seam is built once and shown on
// both of its sides.
JSONValue productionToolsShotEntry(const std::vector<Shot>& shots,
                                   const AIFilmProductionEvidence::EvidenceFingerprints& known, std::size_t i,
                                   const TimelineState& timeline) {
    const Shot& shot = shots[i];
    JSONValue::Object entry;
    // The id is written first and unconditionally, so a shot with no usable output still has an
    // entry and the array stays in step with the plan's shots.
    entry["shot_id"] = shot.film.shot.id;
    // Each step needs the one before it; the first that cannot be built ends the output members.
    if (known.bindings[i]) {
        entry["source_snapshot"] = *known.bindings[i];
        if (known.outputs[i]) {
            entry["output_binding"] = *known.outputs[i];
            // The clip id is dereferenced without a test: an output fingerprint must only be
            // present for a shot that names an output clip. The lookup itself may still find
            // nothing, and then only the geometry is left out.
            if (const EditClip* clip = timeline.clip(*shot.record.outputClipID))
                entry["source_geometry"] = sourceGeometry(*clip, timeline);
        }
    }
    // seams[k] belongs to the cut between shots k and k + 1. With three shots, the middle one (i =
    // 1) shows seams[0] as previous and seams[1] as next, while the first has no previous side and
    // the last no next side.
    if (i > 0) productionToolsSeamSide(entry, "previous", shots[i - 1], shot, known.seams[i - 1], timeline);
    if (i + 1 < shots.size()) productionToolsSeamSide(entry, "next", shot, shots[i + 1], known.seams[i], timeline);
    return JSONValue(std::move(entry));
}

}  // namespace

JSONValue sourceGeometry(const EditClip& clip, const TimelineState& timeline) {
    if (clip.stillImageURL || clip.needsStillConversion) return JSONValue();
    const std::string& url = clip.sourceURL.get();
    const std::optional<std::filesystem::path> path = FileURL::toPath(url);
    // Empty when the clip covers no project frame; the two project times below then become null
    // while the source span is still reported.
    const std::optional<std::pair<double, double>> used =
        AIFilmProductionEvidence::usedFrameBounds(productionToolsSpan(clip, timeline));
    // The source span is in seconds of the source file and is not scaled by speed: sourceStart 2
    // with sourceDuration 3 gives source_out 5 at any speed. A URL that does not convert to a path
    // is reported as it stands.
    return JSONValue::object({
        {"source_file", path ? path->lexically_normal().string() : url},
        {"source_in", clip.sourceStart},
        {"source_out", clip.sourceStart + clip.sourceDuration},
        {"source_duration", clip.sourceDuration},
        {"speed", clip.speed},
        {"timeline_start", clip.timelineStart},
        {"fps", static_cast<double>(timeline.frameRate.fps())},
        {"first_project_time", used ? JSONValue(used->first) : JSONValue()},
        {"last_project_time", used ? JSONValue(used->second) : JSONValue()},
    });
}

JSONValue productionReport(const TimelineState& timeline, const std::set<std::filesystem::path>& readableFiles) {
    // The caller must have made sure that a plan is present, as the optional is dereferenced
    // without a test.
    const StoredFilmProduction& stored = *timeline.production;
    FilmProductionState plan;
    std::vector<Shot> shots;
    JSONValue planObject;
    // Decoding, graph validation and the plan's JSON share one try, so the first of them to throw
    // decides the message. Catching std::exception rather than only the film error keeps other
    // standard exceptions from these steps inside the report too.
    try {
        plan = AIFilmProductionGraph::storedPlan(stored);
        shots = AIFilmProductionGraph::shots(plan);
        planObject = AIFilmProductionGraph::planJSON(plan.story, shots, plan.soundCues, AIShortIDs(timeline));
    } catch (const std::exception& error) {
        return productionToolsInvalidForm(stored.revision, productionToolsDescription(error));
    }

    // Every snapshot of the report is built once over one set of the timeline's derived forms.
    const AIFilmProductionEvidence::TimelineForms forms(timeline, shots);
    const AIFilmProductionEvidence::EvidenceFingerprints known =
        AIFilmProductionEvidence::evidenceFingerprints(plan.soundCues, shots, forms);
    JSONValue::Array shotEntries;
    shotEntries.reserve(shots.size());
    for (std::size_t i = 0; i < shots.size(); ++i)
        shotEntries.push_back(productionToolsShotEntry(shots, known, i, timeline));

    JSONValue::Array cueEntries;
    cueEntries.reserve(plan.soundCues.size());
    for (std::size_t c = 0; c < plan.soundCues.size(); ++c) {
        JSONValue::Object entry;
        entry["id"] = plan.soundCues[c].id;
        // A cue whose snapshot could not be built keeps its entry without the member, so the agent
        // sees the cue but has no fingerprint to echo for it.
        if (known.cues[c]) entry["snapshot"] = *known.cues[c];
        cueEntries.emplace_back(std::move(entry));
    }

    return JSONValue::object({
        {"revision", static_cast<double>(plan.revision)},
        {"plan", std::move(planObject)},
        {"expected_snapshots",
         JSONValue::object({{"shots", JSONValue(std::move(shotEntries))}, {"sound_cues", JSONValue(std::move(cueEntries))}})},
        {"readiness", AIFilmProductionEvidence::readiness(plan.soundCues, shots, timeline, readableFiles, known)},
        {"evidence_kind", "caller_authored_observations"},
        {"saving_plan_does_not_generate_media", true},
        {"catalog_status", "not_revalidated_by_get_timeline"},
    });
}

std::optional<FilmProductionState> authoredProduction(const JSONValue& production, std::int64_t expectedRevision,
                                                      const AIFilmProductionCapture::Capture& capture,
                                                      const std::set<std::filesystem::path>& readableFiles,
                                                      const PellamCatalog* catalog) {
    const std::optional<StoredFilmProduction>& original = capture.original.production;
    // A timeline without a plan counts as revision 0, so a first plan must be sent with
    // expectedRevision 0; if revision 7 is stored, only 7 passes.
    const std::int64_t current = original ? original->revision : 0;
    if (expectedRevision != current) throw AIToolError(std::string(staleRevisionMessage));
    // Null asks for removal. It is tested after the revision, so a plan that changed since the
    // agent read it cannot be removed by a stale call either.
    if (production.isNull()) return std::nullopt;
    // A stored plan the strict reading refuses has nothing to keep: the agent's plan replaces it
    // whole, and all of its evidence must hold now.
    std::optional<FilmProductionState> stored;
    if (original) {
        try {
            stored = AIFilmProductionGraph::storedPlan(*original);
        } catch (const PellamFilmError&) {
            // Only a film refusal is treated as an unreadable plan; another kind of exception
            // leaves this function.
            stored.reset();
        }
    }
    return AIFilmProductionGraph::validateAuthored(production, expectedRevision, stored, capture.evaluation,
                                                   readableFiles, catalog);
}

}  // namespace tavlen::AIFilmProductionTools
