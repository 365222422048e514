/*
 * Reads an output review from JSON and decides whether it may be stored for its shot. The whole
 * review is parsed first, so a malformed field is refused even when nothing else changed. A review
 * equal to the stored one is then returned without further checks. Any other is judged in order
 * against the bound clip, the binding's fingerprint and source samples, the action samples, and
 * the cuts to the neighbouring shots. The first failure throws, and neither the plan nor the
 * timeline is changed.
 */
#include "Tavlen/ai/film/AIFilmOutputReview.h"

#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/ai/film/AIFilmFrameGrid.h"
#include "Tavlen/ai/film/AIFilmOutputSnapshot.h"
#include "Tavlen/ai/film/AIFilmPlanJSON.h"
#include "Tavlen/ai/film/AIFilmProductionGraph.h"
#include "Tavlen/ai/film/AIFilmSeamSnapshot.h"
#include "Tavlen/ai/film/AIFilmStoredEvidence.h"
#include "Tavlen/cloud/film/PellamFilmFields.h"
#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tavlen::AIFilmProductionEvidence {

using mcpkit::JSONValue;
using OutputReview = FilmProductionState::OutputReview;
using SeamReview = FilmProductionState::SeamReview;
using ActionSamples = FilmProductionState::ActionSamples;

namespace {

const char* const reviewBoundClipMessage = "New output evidence requires a current bound output clip.";
const char* const reviewSourceMessage =
    "Use the current source_snapshot and actually inspect the required early/tail used-source samples.";
const char* const reviewActionMessage =
    "Record at least two usable frame positions, at least one project-frame apart, around every new visible "
    "action's turning point.";
const char* const reviewSeamMessage =
    "Inspect both sides of the actual composed cut and use its current expected snapshot.";

// Float noise of a frame-length comparison must not refuse an exact frame apart.
constexpr double reviewFrameSlack = 0.999999999;
constexpr double reviewMaximumSeconds = 86400;

const JSONValue* reviewMember(const JSONValue::Object& object, std::string_view key) {
    return film::member(object, key);
}

// A bounded text of 64 that is a fingerprint, trimmed.
std::string reviewFingerprint(const JSONValue* value, const std::string& field) {
    std::string text = requireBoundedString(value, field, 64);
    requireFingerprint(text);
    return text;
}

// The clip the shot is bound to, when it is in the timeline.
const EditClip* reviewBoundClip(const AIFilmProductionGraph::Shot& shot, const TimelineState& timeline) {
    // Null means either that no clip is bound or that the bound clip has left the timeline;
    // callers refuse both in the same way.
    return shot.record.outputClipID ? timeline.clip(*shot.record.outputClipID) : nullptr;
}

// The project-grid time of a source time of the clip, on the nearest frame (halves away from 0).
double reviewGridTime(double sourceTime, const EditClip& clip, double fps) {
    // Undoes the trim and the speed. With source start 2, speed 2 and timeline start 10, source
    // time 3 lies at 10 + 1 / 2 = 10.5, which is frame 315 at 30 fps. The speed must not be zero.
    const double timeline = clip.timelineStart + (sourceTime - clip.sourceStart) / clip.speed;
    return std::round(timeline * fps) / fps;
}

}  // namespace

std::vector<double> decodeSampleTimes(const JSONValue* value, const std::string& field) {
    const JSONValue::Array& list = requireBoundedList(value, field, maximumSampleTimes);
    std::vector<double> seconds;
    seconds.reserve(list.size());
    for (const JSONValue& element : list) {
        const std::optional<double> s = element.doubleValue();
        if (!s || !std::isfinite(*s) || *s < 0 || *s > reviewMaximumSeconds)
            throw PellamFilmError(field, "Expected finite seconds in 0...86400.");
        seconds.push_back(*s);
    }
    // Comparing with a sorted copy without duplicates finds both faults at once: 1, 3, 2 sorts to
    // 1, 2, 3, and 1, 1 shrinks to 1, so each differs from what was sent. The times are refused,
    // not reordered, and an empty list passes this comparison.
    std::vector<double> ordered = seconds;
    std::sort(ordered.begin(), ordered.end());
    ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
    if (ordered != seconds) throw PellamFilmError(field, "Sample requests must be distinct and in time order.");
    return seconds;
}

ActionSamples decodeActionSamples(const JSONValue& value, std::size_t index, const std::string& field) {
    // Refusals name the exact element, as in
    // "production.shots[0].output_review.action_samples[1].notes".
    const std::string path = field + ".action_samples[" + std::to_string(index) + "]";
    const auto& m = requireObject(value, {"action_id", "source_times", "notes"}, path);
    ActionSamples samples;
    samples.actionID = requireBoundedString(reviewMember(m, "action_id"), path + ".action_id", 80);
    samples.sourceTimes = decodeSampleTimes(reviewMember(m, "source_times"), path + ".source_times");
    samples.notes = requireBoundedString(reviewMember(m, "notes"), path + ".notes", 400);
    return samples;
}

std::optional<SeamReview> decodeSeamReview(const JSONValue* value, const std::string& field) {
    if (!value || value->isNull()) return std::nullopt;
    const auto& m = requireObject(*value, {"timeline_times", "notes", "snapshot"}, field);
    SeamReview review;
    review.timelineTimes = decodeSampleTimes(reviewMember(m, "timeline_times"), field + ".timeline_times");
    review.notes = requireBoundedString(reviewMember(m, "notes"), field + ".notes", 1000);
    // Tests the form of the fingerprint alone; checkSeamReview compares it with the current cut.
    review.fingerprint = reviewFingerprint(reviewMember(m, "snapshot"), field + ".snapshot");
    return review;
}

void checkSeamReview(const std::optional<SeamReview>& review, std::string_view side, std::size_t shotIndex,
                     const std::vector<AIFilmProductionGraph::Shot>& shots, const TimelineState& timeline,
                     const std::string& field) {
    const std::string path = field + "." + std::string(side);
    // Any side other than "previous" is taken as the next one.
    const bool previous = side == "previous";
    // A shot outside the plan has no neighbour either.
    const bool hasNeighbour = shotIndex < shots.size() && (previous ? shotIndex > 0 : shotIndex + 1 < shots.size());
    // With three shots, shot 0 has no previous cut and shot 2 has no next one. A review sent for
    // such a side is refused rather than dropped.
    if (!hasNeighbour) {
        if (review) throw PellamFilmError(path, "There is no output cut on this side.");
        return;
    }
    // A cut that exists but has no review is not refused here.
    if (!review) return;
    const std::size_t neighbour = previous ? shotIndex - 1 : shotIndex + 1;
    // Left is the earlier shot in plan order whichever side is asked for. The "next" of shot 1 and
    // the "previous" of shot 2 therefore name the same pair, and swapping them would build the
    // snapshot of a different cut.
    const AIFilmProductionGraph::Shot& left = shots[previous ? neighbour : shotIndex];
    const AIFilmProductionGraph::Shot& right = shots[previous ? shotIndex : neighbour];
    const EditClip* leftClip = reviewBoundClip(left, timeline);
    const EditClip* rightClip = reviewBoundClip(right, timeline);
    if (!leftClip || !rightClip) throw PellamFilmError(path, "Both actual adjacent output clips are required.");

    const int fps = timeline.frameRate.fps();
    const std::vector<double> required =
        seamSampleTimes(ClipFrameSpan::of(*leftClip, fps), ClipFrameSpan::of(*rightClip, fps));
    const JSONValue snapshot = seamSnapshot(left, right, timeline);

    // Sample times here are timeline seconds, unlike the source seconds of the output and action
    // samples. An empty list passes this test by itself.
    const bool inside = std::all_of(review->timelineTimes.begin(), review->timelineTimes.end(), [&](double t) {
        return AIFilmProductionGraph::time(t, *leftClip, *rightClip);
    });
    // The required times are empty when either clip has no usable frame, so that case must be
    // refused explicitly. The tolerance is half a project frame, 1/60 s at 30 fps.
    if (fingerprint(snapshot) != review->fingerprint || !inside || required.empty() ||
        !AIFilmProductionGraph::covers(required, review->timelineTimes, 0.5 / fps))
        throw PellamFilmError(path, reviewSeamMessage);
}

std::optional<OutputReview> decodeOutputReview(const JSONValue* value, std::size_t shotIndex,
                                               const std::vector<AIFilmProductionGraph::Shot>& shots,
                                               const std::optional<OutputReview>& storedReview,
                                               const TimelineState& timeline) {
    if (!value || value->isNull()) return std::nullopt;
    const std::string base = "production.shots[" + std::to_string(shotIndex) + "].output_review";
    const auto& m = requireObject(
        *value, {"source_times", "action_samples", "notes", "source_snapshot", "previous", "next"}, base);

    OutputReview review;
    const std::string samplesField = base + ".action_samples";
    // Without this member the list stays empty, which passes the later action check only for a
    // shot that declares no actions.
    if (const JSONValue* samples = reviewMember(m, "action_samples")) {
        const JSONValue::Array& list = requireBoundedList(samples, samplesField, maximumActionSamples);
        std::set<std::string> seen;
        for (std::size_t i = 0; i < list.size(); ++i) review.actionSamples.push_back(decodeActionSamples(list[i], i, base));
        // Duplicates must be caught here, because the later comparison with the declared actions
        // uses sets, where a repeated action would vanish.
        for (const ActionSamples& s : review.actionSamples)
            if (!seen.insert(s.actionID).second)
                throw PellamFilmError(samplesField, "Each action needs one distinct turning-point record.");
    }
    review.sourceTimes = decodeSampleTimes(reviewMember(m, "source_times"), base + ".source_times");
    review.notes = requireBoundedString(reviewMember(m, "notes"), base + ".notes", 1000);
    review.sourceFingerprint = reviewFingerprint(reviewMember(m, "source_snapshot"), base + ".source_snapshot");
    review.previous = decodeSeamReview(reviewMember(m, "previous"), base + ".previous");
    review.next = decodeSeamReview(reviewMember(m, "next"), base + ".next");

    // Evidence sent back as stored is kept, even when the project has moved on since.
    if (storedReview && *storedReview == review) return storedReview;

    // From here on the review is new or changed. A difference in one note is enough to have every
    // part judged again, the untouched seams included.
    const AIFilmProductionGraph::Shot* shot = shotIndex < shots.size() ? &shots[shotIndex] : nullptr;
    const EditClip* clip = shot ? reviewBoundClip(*shot, timeline) : nullptr;
    if (!clip) throw PellamFilmError(base, reviewBoundClipMessage);

    const int fps = timeline.frameRate.fps();
    const ClipFrameSpan span = ClipFrameSpan::of(*clip, fps);
    const double S = clip->sourceStart, D = clip->sourceDuration, v = clip->speed;

    std::string boundFingerprint;
    try {
        boundFingerprint = fingerprint(outputBinding(*shot, timeline));
    } catch (const std::exception&) {
        // A binding that cannot be built now is no current source_snapshot.
        throw PellamFilmError(base, reviewSourceMessage);
    }
    const std::vector<double> required = outputSampleTimes(span);
    // Samples are source seconds, so half a project frame is scaled by the speed: at 30 fps and
    // speed 2 the tolerance is 2 / 30 * 0.5 = 1/30 s. An empty required list means the clip shows
    // no usable frame, and is refused too.
    if (boundFingerprint != review.sourceFingerprint ||
        !AIFilmProductionGraph::allTimes(review.sourceTimes, S, D) || required.empty() ||
        !AIFilmProductionGraph::covers(required, review.sourceTimes, v / fps * 0.5))
        throw PellamFilmError(base, reviewSourceMessage);

    // Equal sets are needed in both directions: a declared action without a record fails, and so
    // does a record for an action the shot does not declare.
    std::set<std::string> recorded, declared(shot->film.shot.actions.begin(), shot->film.shot.actions.end());
    for (const ActionSamples& s : review.actionSamples) recorded.insert(s.actionID);
    if (recorded != declared) throw PellamFilmError(samplesField, reviewActionMessage);
    const double frame = 1.0 / fps * reviewFrameSlack;
    for (const ActionSamples& s : review.actionSamples) {
        const auto bounds = usedFrameBounds(span);
        // The emptiness test must stay ahead of minmax_element, whose results are dereferenced
        // below.
        if (!bounds || s.sourceTimes.empty() || !AIFilmProductionGraph::allTimes(s.sourceTimes, S, D))
            throw PellamFilmError(samplesField, reviewActionMessage);
        const auto [low, high] = std::minmax_element(s.sourceTimes.begin(), s.sourceTimes.end());
        const double lo = bounds->first, hi = bounds->second;
        // Clamping keeps a sample at the clip's very end on a frame that is shown. For a clip over
        // 0 to 2 s at 30 fps and speed 1, source time 2 rounds to frame 60 but the last used frame
        // is 59.
        const double gridLow = std::clamp(reviewGridTime(*low, *clip, fps), lo, hi);
        const double gridHigh = std::clamp(reviewGridTime(*high, *clip, fps), lo, hi);
        // Both distances are needed. At 30 fps and speed 1 from time 0, samples at 0.016 and 0.018
        // round to frames 0 and 1 but are only 0.002 s apart, so the first test refuses them. In a
        // clip ending at 2 s, samples at 59/30 and 2 are one frame apart but both land on frame
        // 59, so the second does.
        if (!((*high - *low) / v >= frame) || !(gridHigh - gridLow >= frame))
            throw PellamFilmError(samplesField, reviewActionMessage);
    }

    // Both sides are checked even when no review was sent for them; a missing one passes.
    checkSeamReview(review.previous, "previous", shotIndex, shots, timeline, base);
    checkSeamReview(review.next, "next", shotIndex, shots, timeline, base);
    return review;
}

}  // namespace tavlen::AIFilmProductionEvidence
