/*
 * Checks that the evidence kept in a stored film plan is well formed, throwing PellamFilmError at
 * the first rule that fails. validateStoredEvidence is the way in for a whole plan: it collects
 * the shot ids of the graph, walks the stored shots with their reviews and anchors, then walks the
 * sound cues against those ids. The smaller rules for fingerprints, sampled times and action ids
 * are shared by the review, seam, anchor and cue checks. Nothing is altered or kept between calls,
 * so the order of the checks decides just which message the caller sees.
 */
#include "Tavlen/ai/film/AIFilmStoredEvidence.h"

#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/cloud/film/PellamFilmFields.h"
#include "Tavlen/cloud/film/PellamFilmRender.h"
#include "Tavlen/media/frames/SourceFrameEvidence.h"

#include <cmath>
#include <set>
#include <unordered_set>

namespace tavlen::AIFilmProductionEvidence {

namespace {

using mcpkit::JSONValue;

constexpr std::size_t storedEvidenceMaximumTimes = 128;
constexpr std::size_t storedEvidenceMaximumActionSamples = 24;
constexpr std::size_t storedEvidenceMaximumAnchors = 2;
// The same figure as maximumSourceFrameBytes in AIFilmSourceAnchors.h. Change the two together, or
// one side will accept evidence that the other refuses.
constexpr std::size_t storedEvidenceMaximumSourceFrameBytes = 32768;
constexpr std::size_t storedEvidenceMaximumCues = 400;
constexpr std::size_t storedEvidenceMaximumCueShots = 100;
// 24 hours in seconds, an inclusive limit on single times and on the end of a cue.
constexpr double storedEvidenceLastSecond = 86400;
constexpr double storedEvidenceRecoveryTolerance = 0.001;

[[noreturn]] void storedEvidenceRefuse(const char* message) { throw PellamFilmError(storedEvidenceField, message); }

// Wraps the text in a JSON value because requireBoundedString works on one, so stored text goes
// through the same length rule under the "production" field.
void storedEvidenceBoundedText(const std::string& text, std::int64_t maxLength) {
    const JSONValue value(text);
    requireBoundedString(&value, storedEvidenceField, maxLength);
}

// Finite and within 0...86400; -0 compares equal to 0 and passes.
bool storedEvidenceIsTimelineSeconds(double seconds) {
    return std::isfinite(seconds) && seconds >= 0 && seconds <= storedEvidenceLastSecond;
}

void storedEvidenceRequireSeconds(double seconds) {
    if (!storedEvidenceIsTimelineSeconds(seconds)) storedEvidenceRefuse("Stored timeline seconds must be finite and bounded.");
}

void storedEvidenceValidateSeam(const FilmProductionState::SeamReview& seam) {
    requireStoredTimes(seam.timelineTimes);
    storedEvidenceBoundedText(seam.notes, 1000);
    requireFingerprint(seam.fingerprint);
}

// The size is tested before the evidence text is decoded, so an oversized text never reaches the
// JSON parser. Errors of the render check, the decoder and the evidence check pass through
// unchanged.
void storedEvidenceValidateAnchor(const FilmProductionState::SourceAnchor& anchor) {
    storedEvidenceBoundedText(anchor.fromShotID, 80);
    requireFingerprint(anchor.fingerprint);
    // The anchor image must be a file the service would accept as an image render's only input.
    const JSONValue::Object inputs{{"image_url", JSONValue(anchor.assetURL)}};
    film::validateRender(inputs, "image", JSONValue::Object{}, "inputs");
    if (anchor.sourceFrame.size() > storedEvidenceMaximumSourceFrameBytes)
        storedEvidenceRefuse("Source-frame evidence is too large.");
    SourceFrameReader::validateEvidence(JSONValue::decode(anchor.sourceFrame), "source_frame");
}

void storedEvidenceValidateCue(const FilmProductionState::SoundCue& cue, const std::set<std::string>& shotIDs,
                               const std::vector<AIFilmProductionGraph::Shot>& graph) {
    using Layer = FilmProductionState::Layer;
    storedEvidenceBoundedText(cue.id, 80);
    storedEvidenceBoundedText(cue.purpose, 400);

    // The set drops repeats, so a size that differs from the list means that some shot was named
    // twice: two entries of the same id give a set of 1 against a list of 2.
    const std::set<std::string> named(cue.shotIDs.begin(), cue.shotIDs.end());
    bool existing = true;
    for (const auto& id : cue.shotIDs) existing = existing && shotIDs.contains(id);
    if (cue.shotIDs.empty() || cue.shotIDs.size() > storedEvidenceMaximumCueShots ||
        named.size() != cue.shotIDs.size() || !existing)
        storedEvidenceRefuse("Sound cues must reference distinct existing shots.");

    storedEvidenceRequireSeconds(cue.at);
    storedEvidenceRequireSeconds(cue.duration);
    // Both values are already known to be finite and in range, but their sum may still pass the
    // limit: a cue at 86399.5 lasting 1 s ends at 86400.5 and is refused. A zero duration fails
    // here too.
    if (!(cue.duration > 0) || !(cue.at + cue.duration <= storedEvidenceLastSecond))
        storedEvidenceRefuse("Cue duration/end is outside the supported timeline.");
    if (cue.actionID) requireStoredActionID(*cue.actionID);

    if (cue.layer == Layer::foley) {
        // A foley cue sounds an action the shot newly shows, not one completed before it began.
        bool shown = false;
        // A foley cue must name exactly one shot and an action; otherwise the search is skipped,
        // shown stays false and the cue is refused. The action is looked for in that shot's own
        // action list in the graph.
        if (cue.shotIDs.size() == 1 && cue.actionID)
            for (const auto& shot : graph)
                if (shot.film.shot.id == cue.shotIDs.front())
                    for (const auto& action : shot.film.shot.actions) shown = shown || action == *cue.actionID;
        if (!shown) storedEvidenceRefuse("Foley targets one new visible action, not a completed entry action.");
    }

    if (cue.silenceReason) storedEvidenceBoundedText(*cue.silenceReason, 400);
    if (cue.recoveryAt) storedEvidenceRequireSeconds(*cue.recoveryAt);
    if (cue.layer == Layer::silence) {
        // The recovery must fall where the silence ends, within a millisecond: a cue at 10 lasting
        // 2 s accepts a recovery at 12.0005 and refuses one at 12.002. A missing recovery time
        // also gives false.
        const bool recoversAtEnd =
            cue.recoveryAt && std::abs((*cue.recoveryAt - cue.at) - cue.duration) < storedEvidenceRecoveryTolerance;
        if (!cue.silenceReason || !recoversAtEnd || cue.audioClipID)
            storedEvidenceRefuse(
                "Silence needs an explicit reason and recovery at its end, without an audio binding.");
    }

    // Alignment is optional, and so are both of its notes, but an alignment that is present must
    // carry a well-formed fingerprint.
    if (cue.alignment) {
        requireFingerprint(cue.alignment->fingerprint);
        if (cue.alignment->measuredNote) storedEvidenceBoundedText(*cue.alignment->measuredNote, 400);
        if (cue.alignment->listenedNote) storedEvidenceBoundedText(*cue.alignment->listenedNote, 400);
    }
}

}  // namespace

void requireFingerprint(const std::string& text) {
    if (!isFingerprint(text))
        storedEvidenceRefuse("Snapshot fingerprints must be exactly 64 lower-case hexadecimal characters.");
}

void requireStoredTimes(const std::vector<double>& times) {
    // Strictly increasing also means distinct; NaN compares false and so fails here too.
    bool ordered = times.size() <= storedEvidenceMaximumTimes;
    // A list that is too long starts with ordered false, so the loop does not run. The NaN test is
    // needed for the first element, which has no earlier value to be compared with.
    for (std::size_t i = 0; ordered && i < times.size(); ++i)
        ordered = !std::isnan(times[i]) && (i == 0 || times[i - 1] < times[i]);
    if (!ordered) storedEvidenceRefuse("Stored sample requests must be bounded, distinct and ordered.");
    // Order alone lets -1 or infinity through, as in {-1, 2}, so the range is tested separately
    // for each value.
    for (const double seconds : times) storedEvidenceRequireSeconds(seconds);
}

void requireStoredActionID(const std::string& id) {
    if (!isActionID(id)) storedEvidenceRefuse("Invalid action id in stored evidence.");
}

void validateStoredReview(const FilmProductionState::OutputReview& review) {
    requireStoredTimes(review.sourceTimes);
    storedEvidenceBoundedText(review.notes, 1000);
    requireFingerprint(review.sourceFingerprint);
    std::unordered_set<std::string> actions;
    // Collects the action ids first, so that a repeated action is found by comparing sizes before
    // any sample is looked at in detail.
    for (const auto& sample : review.actionSamples) actions.insert(sample.actionID);
    if (review.actionSamples.size() > storedEvidenceMaximumActionSamples || actions.size() != review.actionSamples.size())
        storedEvidenceRefuse("Action sample records must be bounded and distinct.");
    for (const auto& sample : review.actionSamples) {
        requireStoredActionID(sample.actionID);
        requireStoredTimes(sample.sourceTimes);
        storedEvidenceBoundedText(sample.notes, 400);
    }
    if (review.previous) storedEvidenceValidateSeam(*review.previous);
    if (review.next) storedEvidenceValidateSeam(*review.next);
}

// The shots are checked before the cues, and the cue rules rely on the graph for shot ids and
// visible actions. The caller must therefore have decoded the graph from this same plan.
void validateStoredEvidence(const std::vector<FilmProductionState::Shot>& shots,
                            const std::vector<FilmProductionState::SoundCue>& soundCues,
                            const std::vector<AIFilmProductionGraph::Shot>& graph) {
    std::set<std::string> shotIDs;
    for (const auto& shot : graph) shotIDs.insert(shot.film.shot.id);

    for (const auto& shot : shots) {
        if (shot.boundSourceFingerprint) requireFingerprint(*shot.boundSourceFingerprint);
        // A fingerprint describes a bound output, so it may not stand without a clip id. The
        // reverse is accepted: a shot with a clip id and no fingerprint passes.
        if (!shot.outputClipID && shot.boundSourceFingerprint) storedEvidenceRefuse("An unbound shot has no output binding.");
        if (shot.review) validateStoredReview(*shot.review);
        // Two anchors of the same role leave one entry in the set against two in the list, which
        // is refused even though the count is within the limit.
        std::set<FilmProductionState::Role> roles;
        for (const auto& anchor : shot.anchors) roles.insert(anchor.role);
        if (shot.anchors.size() > storedEvidenceMaximumAnchors || roles.size() != shot.anchors.size())
            storedEvidenceRefuse("At most one historical source anchor per frame input role is allowed.");
        for (const auto& anchor : shot.anchors) storedEvidenceValidateAnchor(anchor);
    }

    std::unordered_set<std::string> cueIDs;
    for (const auto& cue : soundCues) cueIDs.insert(cue.id);
    if (soundCues.size() > storedEvidenceMaximumCues || cueIDs.size() != soundCues.size())
        storedEvidenceRefuse("Cue ids must be distinct in a bounded spotting plan.");
    for (const auto& cue : soundCues) storedEvidenceValidateCue(cue, shotIDs, graph);
}

}  // namespace tavlen::AIFilmProductionEvidence
