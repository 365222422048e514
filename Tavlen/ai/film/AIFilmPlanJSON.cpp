/*
 * Writes the plan as the JSON the agent reads and may send back: planJSON goes through the shots
 * and cues, which in turn write their reviews, anchors and alignments. An absent optional becomes
 * null instead of a missing key. Clip ids are shortened where the same resolver leads back to the
 * clip. The list reader at the top works the other way, for plans coming in.
 */
#include "Tavlen/ai/film/AIFilmPlanJSON.h"

#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/film/AIFilmSourceAnchors.h"
#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/ai/router/AIToolResult.h"

namespace tavlen {

using mcpkit::JSONValue;

// Exactly `maxCount` elements still pass: with a limit of 100, a list of 100 is taken and one of
// 101 refused. An empty list passes too, so a caller that needs an element must test for it. The
// result refers into `value`, which has to outlive it.
const JSONValue::Array& requireBoundedList(const JSONValue* value, const std::string& field, std::size_t maxCount) {
    const JSONValue::Array* list = value ? value->arrayValue() : nullptr;
    if (!list || list->size() > maxCount)
        throw PellamFilmError(field, "Expected a bounded list (max " + std::to_string(maxCount) + ").");
    return *list;
}

}  // namespace tavlen

namespace tavlen::AIFilmProductionGraph {

namespace {

// Keeps the order of the times; no times give an empty array, not null.
JSONValue planJSONSeconds(const std::vector<double>& seconds) {
    JSONValue::Array out;
    out.reserve(seconds.size());
    for (double s : seconds) out.emplace_back(s);
    return JSONValue(std::move(out));
}

template <class T>
JSONValue planJSONOptional(const std::optional<T>& value) {
    return value ? JSONValue(*value) : JSONValue();
}

}  // namespace

// Cuts the full id to the resolver's current length and tries it out. With a length of 8, a clip
// whose id starts "3f2a91c0-" is written as "3f2a91c0" if that text resolves to this very clip.
JSONValue clipIDText(const platform::Uuid& clipID, const AIShortIDs& ids) {
    const std::string full = lower(clipID.toString());
    const std::string prefix = full.substr(0, ids.length());
    try {
        // The comparison matters as much as the lookup: a prefix that resolves to some other clip
        // must not be written, and also falls through to the full id.
        if (ids.resolve(prefix) == clipID) return JSONValue(prefix);
    } catch (const AIToolError&) {
        // Not an item of the timeline any more (or no longer told apart): the full id.
    }
    // The full id survives a round trip: authoredShot recognises the stored clip by it even after
    // the clip has left the timeline.
    return JSONValue(full);
}

JSONValue seamReviewJSON(const FilmProductionState::SeamReview& review) {
    return JSONValue::object({{"snapshot", review.fingerprint},
                              {"timeline_times", planJSONSeconds(review.timelineTimes)},
                              {"notes", review.notes}});
}

// The two kinds of absence differ here: without samples "action_samples" is an empty list, while a
// seam that has no review is null.
JSONValue outputReviewJSON(const FilmProductionState::OutputReview& review) {
    JSONValue::Array samples;
    samples.reserve(review.actionSamples.size());
    for (const auto& s : review.actionSamples)
        samples.push_back(JSONValue::object(
            {{"action_id", s.actionID}, {"source_times", planJSONSeconds(s.sourceTimes)}, {"notes", s.notes}}));
    return JSONValue::object({{"source_times", planJSONSeconds(review.sourceTimes)},
                              {"source_snapshot", review.sourceFingerprint},
                              {"notes", review.notes},
                              {"action_samples", JSONValue(std::move(samples))},
                              {"previous", review.previous ? seamReviewJSON(*review.previous) : JSONValue()},
                              {"next", review.next ? seamReviewJSON(*review.next) : JSONValue()}});
}

JSONValue alignmentJSON(const FilmProductionState::Alignment& alignment) {
    return JSONValue::object({{"snapshot", alignment.fingerprint},
                              {"measured_note", planJSONOptional(alignment.measuredNote)},
                              {"listened_note", planJSONOptional(alignment.listenedNote)}});
}

// The audio clip's id alone is shortened. The cue, shot and action ids are the plan's own texts
// and go out unchanged.
JSONValue soundCueJSON(const FilmProductionState::SoundCue& cue, const AIShortIDs& ids) {
    JSONValue::Array shotIDs(cue.shotIDs.begin(), cue.shotIDs.end());
    return JSONValue::object(
        {{"id", cue.id},
         {"shot_ids", JSONValue(std::move(shotIDs))},
         {"layer", rawValue(cue.layer)},
         {"purpose", cue.purpose},
         {"at", cue.at},
         {"duration", cue.duration},
         {"action_id", planJSONOptional(cue.actionID)},
         {"audio_clip_id", cue.audioClipID ? clipIDText(*cue.audioClipID, ids) : JSONValue()},
         {"silence_reason", planJSONOptional(cue.silenceReason)},
         {"recovery_at", planJSONOptional(cue.recoveryAt)},
         {"alignment", cue.alignment ? alignmentJSON(*cue.alignment) : JSONValue()}});
}

// Film and render come from the graph shot's decoded values, the rest from its stored record.
// Anchors use the same written form that authoring compares against, so anchors sent back unedited
// are recognised as unchanged.
JSONValue shotJSON(const Shot& shot, const AIShortIDs& ids) {
    const FilmProductionState::Shot& record = shot.record;
    JSONValue::Array anchors;
    anchors.reserve(record.anchors.size());
    for (const auto& anchor : record.anchors) anchors.push_back(AIFilmProductionCapture::anchorJSON(anchor));
    return JSONValue::object(
        {{"film", shot.film.jsonValue()},
         {"render", shot.render.jsonValue()},
         {"clip_id", record.outputClipID ? clipIDText(*record.outputClipID, ids) : JSONValue()},
         {"output_binding", planJSONOptional(record.boundSourceFingerprint)},
         {"anchors", JSONValue(std::move(anchors))},
         {"output_review", record.review ? outputReviewJSON(*record.review) : JSONValue()}});
}

JSONValue planJSON(const std::string& story, const std::vector<Shot>& shots,
                   const std::vector<FilmProductionState::SoundCue>& soundCues, const AIShortIDs& ids) {
    JSONValue::Array shotObjects;
    shotObjects.reserve(shots.size());
    for (const Shot& shot : shots) shotObjects.push_back(shotJSON(shot, ids));
    JSONValue::Array cueObjects;
    cueObjects.reserve(soundCues.size());
    for (const auto& cue : soundCues) cueObjects.push_back(soundCueJSON(cue, ids));
    // The revision is not part of this object; whoever sends the plan back has to give it
    // separately.
    return JSONValue::object(
        {{"story", story}, {"shots", JSONValue(std::move(shotObjects))}, {"sound_cues", JSONValue(std::move(cueObjects))}});
}

}  // namespace tavlen::AIFilmProductionGraph
