/*
 * Judges which recorded observations of a film plan still match the current timeline and reports
 * the result as JSON. For each shot, the bound output is checked first (binding, source review,
 * action samples, both cuts), then the anchors of the frame inputs the shot takes; each sound cue
 * is checked against its alignment fingerprint. A stored fingerprint is current only if it equals
 * the one in the shared fingerprint set, whose lists must be in the same order as the shots and
 * cues passed in. Failed checks add finding words instead of stopping the report.
 */
#include "Tavlen/ai/film/AIFilmReadiness.h"

#include "Tavlen/ai/film/AIFilmEvidenceFingerprints.h"
#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/ai/film/AIFilmFrameGrid.h"
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/ai/film/AIFilmOutputSnapshot.h"
#include "Tavlen/ai/film/AIFilmProductionGraph.h"
#include "Tavlen/ai/film/AIFilmTimelineForms.h"
#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace tavlen::AIFilmProductionEvidence {

using mcpkit::JSONValue;
using AIFilmProductionGraph::Shot;
using Role = FilmProductionState::Role;

namespace {

JSONValue readinessStrings(const std::vector<std::string>& words) {
    JSONValue::Array list;
    list.reserve(words.size());
    for (const auto& word : words) list.emplace_back(word);
    return JSONValue(std::move(list));
}

// The project-frame time a source time is shown at: T + (t − S) / v on the frame grid, halves
// rounded away from zero.
double readinessGridTime(double t, const EditClip& clip, int fps) {
    // With timelineStart 10, sourceStart 2, speed 2 and 25 fps, source time 3 is shown at 10.5 s,
    // which is frame 262.5; that rounds to 263 and gives 10.52 s.
    return std::round((clip.timelineStart + (t - clip.sourceStart) / clip.speed) * fps) / fps;
}

// Whether the action's turning point was looked at on two different project frames inside the
// used frames.
bool readinessActionSampled(const FilmProductionState::OutputReview& review, const std::string& actionID,
                            const EditClip& clip, int fps) {
    const auto record = std::find_if(review.actionSamples.begin(), review.actionSamples.end(),
                                     [&](const auto& samples) { return samples.actionID == actionID; });
    if (record == review.actionSamples.end()) return false;
    const auto bounds = usedFrameBounds(ClipFrameSpan::of(clip, fps));
    if (!bounds) return false;
    const auto& times = record->sourceTimes;
    // The empty test is needed because allTimes is true for an empty list, and minmax_element
    // below would then return end iterators that must not be dereferenced.
    if (times.empty() || !AIFilmProductionGraph::allTimes(times, clip.sourceStart, clip.sourceDuration)) return false;
    const auto [low, high] = std::minmax_element(times.begin(), times.end());
    // Slightly less than one frame, so that two times exactly a frame apart are not refused over
    // floating-point rounding.
    const double frame = (1.0 / fps) * 0.999999999;
    // The source distance is divided by the speed to compare it in project time: at speed 2 and 25
    // fps the samples must lie about 0.08 source seconds apart. The negated form also refuses a
    // NaN result.
    if (!((*high - *low) / clip.speed >= frame)) return false;
    // The distance test alone is not enough, since rounding and clamping can merge two samples.
    // For a clip at 0 with speed 1 and 25 fps, 0.95 and 0.99 round to 0.96 and 1.0; if the last
    // used frame is at 0.96, both become 0.96 and the action does not count as sampled.
    auto clamped = [&](double t) { return std::clamp(readinessGridTime(t, clip, fps), bounds->first, bounds->second); };
    return clamped(*high) - clamped(*low) >= frame;
}

// An empty findings list is what the report calls current output observations, so each failed
// check must add a word here.
struct ReadinessShot {
    std::vector<std::string> findings;
    std::vector<double> requiredSourceTimes;
};

// Steps on the shot's bound output: its binding, its source review and the reviews of both cuts.
ReadinessShot readinessOutput(std::size_t i, const std::vector<Shot>& shots, const TimelineState& timeline,
                              const EvidenceFingerprints& known) {
    const Shot& shot = shots[i];
    const auto& record = shot.record;
    ReadinessShot out;
    const EditClip* clip = record.outputClipID ? timeline.clip(*record.outputClipID) : nullptr;
    const std::optional<std::string>& binding = known.bindings[i];
    // Without a clip or a binding fingerprint the later checks have nothing to compare with, so
    // this one finding stands alone and the required times stay empty.
    if (!clip || !binding) {
        out.findings = {"output_missing_or_unusable"};
        return out;
    }
    const int fps = timeline.frameRate.fps();
    out.requiredSourceTimes = outputSampleTimes(ClipFrameSpan::of(*clip, fps));
    if (out.requiredSourceTimes.empty()) out.findings.push_back("no_used_project_frame");

    // If no output fingerprint could be built now, a recorded one differs from it and is reported
    // as changed.
    if (record.boundSourceFingerprint != known.outputs[i]) out.findings.push_back("output_binding_changed");

    const auto& review = record.review;
    // The review is tied to the source binding, not to the output fingerprint compared above.
    // Samples of a missing or stale review are not examined, so their findings appear only once
    // the review matches again.
    if (!review || review->sourceFingerprint != *binding) {
        out.findings.push_back("source_review_missing_or_stale");
    } else {
        // Half a project frame measured in source seconds, hence the factor for speed: at speed 2
        // and 25 fps it is 0.04.
        const double halfFrame = clip->speed / fps * 0.5;
        // The empty case is tested on its own because an empty list of required times would count
        // as covered by any recorded ones.
        if (out.requiredSourceTimes.empty() ||
            !AIFilmProductionGraph::allTimes(review->sourceTimes, clip->sourceStart, clip->sourceDuration) ||
            !AIFilmProductionGraph::covers(out.requiredSourceTimes, review->sourceTimes, halfFrame))
            out.findings.push_back("early_or_tail_samples_missing");
        for (const auto& action : shot.film.shot.actions)
            if (!readinessActionSampled(*review, action, *clip, fps))
                out.findings.push_back("action_turning_samples_missing:" + action);
    }

    for (const bool previous : {true, false}) {
        if (previous ? i == 0 : i + 1 >= shots.size()) continue;
        const Shot& left = previous ? shots[i - 1] : shot;
        const Shot& right = previous ? shot : shots[i + 1];
        const std::string side = previous ? "previous" : "next";
        const std::optional<std::string>& seam = known.seams[previous ? i - 1 : i];
        std::optional<FilmProductionState::SeamReview> stored;
        // The cut reviews are read even when the source review around them is stale, as each
        // carries its own seam fingerprint and is judged by that.
        if (review) stored = previous ? review->previous : review->next;
        if (!seam || !stored || stored->fingerprint != *seam) {
            out.findings.push_back(side + "_output_seam_needs_review");
            continue;
        }
        const EditClip* leftClip = left.record.outputClipID ? timeline.clip(*left.record.outputClipID) : nullptr;
        const EditClip* rightClip = right.record.outputClipID ? timeline.clip(*right.record.outputClipID) : nullptr;
        bool sampled = leftClip && rightClip;
        // Each recorded time must lie within the two clips. An empty list passes this loop and is
        // caught below, where the wanted times must be covered.
        if (sampled)
            for (double t : stored->timelineTimes) sampled = sampled && AIFilmProductionGraph::time(t, *leftClip, *rightClip);
        if (sampled) {
            const auto wanted = seamSampleTimes(ClipFrameSpan::of(*leftClip, fps), ClipFrameSpan::of(*rightClip, fps));
            // These are timeline seconds, so the half-frame tolerance has no speed factor: 0.02 at
            // 25 fps.
            sampled = !wanted.empty() && AIFilmProductionGraph::covers(wanted, stored->timelineTimes, 0.5 / fps);
        }
        if (!sampled) out.findings.push_back(side + "_output_seam_samples_missing");
    }
    return out;
}

JSONValue readinessShotEntry(std::size_t i, const std::vector<FilmProductionState::SoundCue>& soundCues,
                             const std::vector<Shot>& shots, const TimelineState& timeline,
                             const AIFilmProductionCapture::ReadableFiles& readableFiles,
                             const EvidenceFingerprints& known) {
    const Shot& shot = shots[i];
    const std::string& id = shot.film.shot.id;
    const ReadinessShot output = readinessOutput(i, shots, timeline, known);

    std::vector<Role> roles;
    for (const Role role : {Role::first, Role::last})
        if (shot.takesFrameInput(role)) roles.push_back(role);
    // Anchors for a role the shot does not take are left out of the checks, but they still count
    // in historical_anchors_recorded.
    std::vector<FilmProductionState::SourceAnchor> kept;
    for (const auto& anchor : shot.record.anchors)
        if (std::find(roles.begin(), roles.end(), anchor.role) != roles.end()) kept.push_back(anchor);

    std::vector<std::string> regeneration;
    bool anchorsValid = true;
    // Whatever the validation throws becomes a finding, so one bad anchor cannot stop the report
    // for the other shots.
    try {
        AIFilmProductionCapture::validateAnchors(kept, shot, shots, timeline, readableFiles);
    } catch (...) {
        anchorsValid = false;
        regeneration.push_back("active_input_anchor_stale_or_invalid");
    }
    std::vector<std::string> requiredRoles;
    for (const Role role : roles) {
        // An anchor is demanded only if a bound output could supply the frame; otherwise its
        // absence is no reason to refresh.
        if (!frameHasBoundSource(role, shot, shots)) continue;
        const std::string name(rawValue(role));
        requiredRoles.push_back(name);
        if (!AIFilmProductionGraph::hasAnchors({role}, kept)) regeneration.push_back(name + "_source_anchor_missing");
    }
    // Null means that the shot takes no frame input. Otherwise all taken roles must have an
    // anchor, not just the required ones, so a role without a bound source can make this false
    // while adding no missing-anchor finding.
    const JSONValue anchorCurrent =
        roles.empty() ? JSONValue() : JSONValue(anchorsValid && AIFilmProductionGraph::hasAnchors(roles, kept));

    JSONValue::Array sourceTimes(output.requiredSourceTimes.begin(), output.requiredSourceTimes.end());
    const bool spotted = std::any_of(soundCues.begin(), soundCues.end(), [&](const auto& cue) {
        return std::find(cue.shotIDs.begin(), cue.shotIDs.end(), id) != cue.shotIDs.end();
    });
    return JSONValue::object({
        {"shot_id", id},
        {"output_observations_current", output.findings.empty()},
        {"findings", readinessStrings(output.findings)},
        {"required_source_times", JSONValue(std::move(sourceTimes))},
        {"required_action_samples", readinessStrings(shot.film.shot.actions)},
        {"input_anchor_current", anchorCurrent},
        {"required_input_anchor_roles", readinessStrings(requiredRoles)},
        {"needs_refresh_for_regeneration", !regeneration.empty()},
        {"regeneration_findings", readinessStrings(regeneration)},
        {"historical_anchors_recorded", static_cast<double>(shot.record.anchors.size())},
        {"sound_spotting_recorded", spotted},
    });
}

// `snapshot`: the fingerprint of the cue's alignment snapshot now, none when it cannot be built.
JSONValue readinessCueEntry(const FilmProductionState::SoundCue& cue, const std::optional<std::string>& snapshot) {
    // A snapshot that cannot be built counts as not current, so the cue is reported as needing
    // realignment. Whether notes were recorded is reported separately and survives a stale
    // alignment.
    const bool current = snapshot && cue.alignment && cue.alignment->fingerprint == *snapshot;
    const bool measured = cue.alignment && cue.alignment->measuredNote;
    const bool listened = cue.alignment && cue.alignment->listenedNote;
    return JSONValue::object({
        {"id", cue.id},
        {"needs_realign", !current},
        {"measured_recorded", measured},
        {"listened_recorded", listened},
        {"measured_current", current && measured},
        {"listened_current", current && listened},
    });
}

}  // namespace

bool frameHasBoundSource(Role role, const Shot& shot, const std::vector<Shot>& shots) {
    // The first frame looks to the previous neighbour and the last frame to the next one. A shot
    // with no neighbour on that side can still qualify through its own output clip.
    const auto& neighbour = role == Role::first ? shot.film.previous : shot.film.next;
    return std::any_of(shots.begin(), shots.end(), [&](const Shot& other) {
        if (!other.record.outputClipID) return false;
        const std::string& id = other.film.shot.id;
        return id == shot.film.shot.id || (neighbour && id == neighbour->shotID);
    });
}

JSONValue readiness(const std::vector<FilmProductionState::SoundCue>& soundCues, const std::vector<Shot>& shots,
                    const TimelineState& timeline, const AIFilmProductionCapture::ReadableFiles& readableFiles) {
    const TimelineForms forms(timeline, shots);
    return readiness(soundCues, shots, timeline, readableFiles, evidenceFingerprints(soundCues, shots, forms));
}

JSONValue readiness(const std::vector<FilmProductionState::SoundCue>& soundCues, const std::vector<Shot>& shots,
                    const TimelineState& timeline, const AIFilmProductionCapture::ReadableFiles& readableFiles,
                    const EvidenceFingerprints& known) {
    // Entries keep the order of the input lists, and the index also selects the fingerprint, so
    // the known set must come from these same shots and cues.
    JSONValue::Array shotEntries;
    shotEntries.reserve(shots.size());
    for (std::size_t i = 0; i < shots.size(); ++i)
        shotEntries.push_back(readinessShotEntry(i, soundCues, shots, timeline, readableFiles, known));
    JSONValue::Array cueEntries;
    cueEntries.reserve(soundCues.size());
    for (std::size_t c = 0; c < soundCues.size(); ++c)
        cueEntries.push_back(readinessCueEntry(soundCues[c], known.cues[c]));
    return JSONValue::object({
        {"shots", JSONValue(std::move(shotEntries))},
        {"sound_cues", JSONValue(std::move(cueEntries))},
        {"evidence", "declared_by_caller"},
        {"preflight_is_output_review", false},
        {"numeric_measurement_is_listening", false},
        {"requested_sample_times_are_actual_decoded_times", false},
    });
}

}  // namespace tavlen::AIFilmProductionEvidence
