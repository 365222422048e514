/*
 * Checks that a shot's first or last image input is backed by a real frame at the edge of a shot's
 * used video window, and records that as a SourceAnchor with a fingerprint. anchor() goes from the
 * declared JSON through the shot order, the render input and the frame evidence to the bound clip,
 * and only then does the timing arithmetic, which needs the clip's window, speed and position.
 * validateAnchors() sends saved anchors through anchorJSON() and anchor() again and demands an
 * identical result, so it refuses them once the clip or project values behind the fingerprint have
 * changed.
 */
#include "Tavlen/ai/film/AIFilmSourceAnchors.h"

#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/ai/film/AIFilmFrameGrid.h"
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/ai/film/AIFilmOutputSnapshot.h"
#include "Tavlen/cloud/film/PellamFilmRender.h"
#include "Tavlen/media/frames/SourceFrameEvidence.h"
#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tavlen::AIFilmProductionCapture {

namespace {

using mcpkit::JSONValue;
using AnchorRole = FilmProductionState::Role;
using AnchorEdge = FilmProductionState::SourceEdge;

// Errors under the first name concern the anchor as a whole, those under the second the frame
// evidence inside it.
const char* const kAnchorField = "production.anchors";
const char* const kAnchorEvidenceField = "production.anchors.source_frame";

const char* const kAnchorContinuity =
    "first uses previous.last_used or current.first_used; last uses current.last_used or next.first_used.";
const char* const kAnchorImageInput =
    "asset_url must exactly match the current render's corresponding first/last image input.";
const char* const kAnchorNotApproved =
    "The source PNG has not been approved for reading in this project; inspect and authorize that file first.";
const char* const kAnchorNoVideoOutput =
    "from_shot_id needs a current bound video output before it can supply a native frame anchor.";
const char* const kAnchorNoSourceIdentity = "The bound output has no source identity.";
const char* const kAnchorWindowMismatch =
    "The source file identity and used window must match the current bound output of from_shot_id.";
const char* const kAnchorNoProjectFrame = "The used source window has no current project frame.";
const char* const kAnchorOutsideWindow =
    "Native time quantization puts this edge outside the used window; obtain another valid source anchor.";
const char* const kAnchorDrift =
    "Request the declared used-window edge on the project frame grid; native drift must stay "
    "within a source-space half frame.";
const char* const kAnchorTolerance =
    "The native sampling tolerance must not exceed the current source-space half-frame policy.";
const char* const kAnchorTooLarge = "Source-frame evidence is too large.";

// Whether a text reads as a URL reference: printable ASCII of the URL alphabet only, every "%"
// the start of an escape. Whether it is an acceptable image URL is the render check's question.
bool anchorFormsURL(std::string_view text) {
    if (text.empty()) return false;
    auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The quoted characters are printable but have no place in a URL unescaped. Spaces,
        // control characters and non-ASCII bytes fall to the two range tests.
        if (c <= 0x20 || c >= 0x7f || std::string_view("<>\"{}|\\^`").find(char(c)) != std::string_view::npos)
            return false;
        if (c == '%') {
            // Both hex digits must exist before they are read: "a%2F" passes, while "a%2" ends too
            // early and is refused.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        }
    }
    return true;
}

// A key left out and a value that is not a string both give nullptr, so callers need one test. The
// pointer refers into `members`.
const std::string* anchorStringMember(const JSONValue::Object& members, std::string_view key) {
    const auto found = members.find(key);
    return found == members.end() ? nullptr : found->second.stringValue();
}

// a < b, = or > as rational media times, the rounding flags ignored; both valid.
int anchorCompareTimes(const SampleTime& a, const SampleTime& b) {
    __extension__ typedef __int128 Wide;
    // Cross-multiplying avoids division and its rounding: 1/2 against 300/600 compares 600 with
    // 600. The products can exceed 64 bits, hence the wide type. A timescale of zero or less would
    // break the ordering.
    const Wide left = Wide(a.value) * b.timescale, right = Wide(b.value) * a.timescale;
    return left < right ? -1 : left > right ? 1 : 0;
}

// An invalid time equals nothing, not even another invalid one.
bool anchorTimesEqual(const SampleTime& a, const SampleTime& b) {
    return a.valid && b.valid && a.timescale > 0 && b.timescale > 0 && anchorCompareTimes(a, b) == 0;
}

SampleTime anchorZeroTime() {
    SampleTime zero;
    zero.value = 0;
    zero.timescale = 600;
    zero.valid = true;
    return zero;
}

// The id the continuity table demands of the source shot; none when that neighbour is missing.
std::optional<std::string> anchorDemandedSourceShot(const AIFilmProductionGraph::Shot& shot, AnchorRole role,
                                                    AnchorEdge edge) {
    if ((role == AnchorRole::first && edge == AnchorEdge::firstUsed) ||
        (role == AnchorRole::last && edge == AnchorEdge::lastUsed))
        return shot.film.shot.id;
    // Only the crossing pairs get here: first with last_used asks for the previous shot, last with
    // first_used for the next one.
    const auto& neighbour = role == AnchorRole::first ? shot.film.previous : shot.film.next;
    if (!neighbour) return std::nullopt;
    return neighbour->shotID;
}

}  // namespace

// Half a project frame, converted to source seconds: at 25 fps and speed 2 it is 0.02 * 2 = 0.04.
// The absolute value allows negative speeds, and the floor keeps the result above zero at speed 0,
// since anchor() refuses a half frame that is not positive.
double sourceHalfFrame(double speed, int frameRate) {
    return (0.5 / double(frameRate)) * std::max(std::fabs(speed), 0.0001);
}

// Maps a timeline time to the clip's source time: with sourceStart 10, speed 2 and timelineStart
// 4, the edge 4.5 becomes 10 + 2 * 0.5 = 11.
SampleTime quantizedEdge(double sourceStart, double speed, double timelineStart, double edge) {
    return SampleTime::fromSeconds(sourceStart + speed * (edge - timelineStart));
}

// Without a fallback the read must have been exact, so the limit is zero. With one it is the half
// frame, but at least 1 ms: at 25 fps and speed 0.01 the half frame is 0.0002, and the limit
// becomes 0.001.
SampleTime toleranceLimit(double halfFrame, bool usedFallback) {
    if (!usedFallback) return anchorZeroTime();
    return SampleTime::fromSeconds(std::max(halfFrame, 0.001));
}

// The fingerprint is left out of the JSON, so anchor() has to compute it afresh when this form is
// read back. The size is tested before decoding, so oversized text is not parsed at all.
JSONValue anchorJSON(const SourceAnchor& anchor) {
    if (anchor.sourceFrame.size() > maximumSourceFrameBytes) throw PellamFilmError(kAnchorField, kAnchorTooLarge);
    const JSONValue parsed = JSONValue::decode(anchor.sourceFrame);
    const auto evidence = SourceFrameReader::validateEvidence(parsed, "source_frame");
    return JSONValue::object({{"role", std::string(rawValue(anchor.role))},
                              {"source_edge", std::string(rawValue(anchor.sourceEdge))},
                              {"from_shot_id", anchor.fromShotID},
                              {"asset_url", anchor.assetURL},
                              {"source_frame", evidence.json}});
}

// Throws at the first failing step. The order matters: role, edge, source shot and clip are
// dereferenced later without another test, relying on the throws before them.
SourceAnchor anchor(const JSONValue& object, const AIFilmProductionGraph::Shot& shot,
                    const std::vector<AIFilmProductionGraph::Shot>& shots, const TimelineState& timeline,
                    const ReadableFiles& readableFiles) {
    // Shape.
    const auto& members =
        requireObject(object, {"role", "source_edge", "from_shot_id", "asset_url", "source_frame"}, kAnchorField);

    // Continuity.
    const std::string* roleText = anchorStringMember(members, "role");
    const std::string* edgeText = anchorStringMember(members, "source_edge");
    const std::string* fromText = anchorStringMember(members, "from_shot_id");
    // Unknown words become nullopt and join absent or non-string members in the one continuity
    // error.
    const auto role = roleText ? roleFromRaw(*roleText) : std::nullopt;
    const auto edge = edgeText ? sourceEdgeFromRaw(*edgeText) : std::nullopt;
    if (!role || !edge || !fromText) throw PellamFilmError(kAnchorField, kAnchorContinuity);
    const auto source = std::find_if(shots.begin(), shots.end(),
                                     [&](const AIFilmProductionGraph::Shot& s) { return s.film.shot.id == *fromText; });
    // Empty when the shot has no neighbour on the side asked for, as with a first/last_used anchor
    // on a shot without a previous one. Naming some other existing shot does not help, because the
    // ids must be equal.
    const auto demanded = anchorDemandedSourceShot(shot, *role, *edge);
    if (source == shots.end() || !demanded || *demanded != *fromText)
        throw PellamFilmError(kAnchorField, kAnchorContinuity);

    // Image input.
    const std::string* assetURL = anchorStringMember(members, "asset_url");
    // The role picks the render input to compare with. The match is on the exact text, so two
    // spellings of one address count as different.
    const JSONValue* input = shot.render.inputs[*role == AnchorRole::first ? "image_url" : "last_frame_url"];
    if (!assetURL || !anchorFormsURL(*assetURL) || !input || *input != JSONValue(*assetURL))
        throw PellamFilmError(kAnchorField, kAnchorImageInput);

    // The image itself must be an acceptable render picture.
    film::validateRender(JSONValue::Object{{"image_url", JSONValue(*assetURL)}}, "image", JSONValue::Object{},
                         "production.anchors.asset_url");

    // Evidence. Left out, it is evidence with nothing in it: incomplete.
    const auto frame = members.find("source_frame");
    const auto evidence = SourceFrameReader::validateEvidence(
        frame == members.end() ? JSONValue(JSONValue::Object{}) : frame->second, kAnchorEvidenceField);

    // Permission.
    if (!readableFiles.count(evidence.imageFile)) throw PellamFilmError(kAnchorField, kAnchorNotApproved);

    // Source output.
    const auto& outputClipID = source->record.outputClipID;
    // A non-null clip implies that outputClipID is set, which the snapshot call below relies on
    // when it dereferences it.
    const EditClip* clip = outputClipID ? timeline.clip(*outputClipID) : nullptr;
    if (!clip || clip->isStillImage() || clip->needsStillConversion)
        throw PellamFilmError(kAnchorField, kAnchorNoVideoOutput);
    const JSONValue snapshot = AIFilmProductionEvidence::outputSnapshot(*outputClipID, timeline, true);
    const JSONValue* sourceIdentity = snapshot["source"];
    if (!sourceIdentity) throw PellamFilmError(kAnchorField, kAnchorNoSourceIdentity);

    // Same source and window, exactly.
    const double S = clip->sourceStart, D = clip->sourceDuration, v = clip->speed, T = clip->timelineStart;
    const int F = timeline.frameRate.fps();
    // The doubles are compared without tolerance: evidence taken with sourceStart 1.0 no longer
    // fits once the clip starts at 1.001.
    if (evidence.sourceIdentity != *sourceIdentity || evidence.sourceStart != S || evidence.sourceDuration != D)
        throw PellamFilmError(kAnchorEvidenceField, kAnchorWindowMismatch);

    // Used frames on the project grid.
    const auto bounds =
        AIFilmProductionEvidence::usedFrameBounds(AIFilmProductionEvidence::ClipFrameSpan::of(*clip, F));
    // Without bounds there is no first or last used frame, and so no edge to map into the source.
    if (!bounds) throw PellamFilmError(kAnchorEvidenceField, kAnchorNoProjectFrame);

    // The edge, quantized to the 1/600 grid, must still lie in the used window.
    const double e = *edge == AnchorEdge::firstUsed ? bounds->first : bounds->second;
    // Rounding can push the edge out of the window: a source time of 1.0005 is 600.3 units, and as
    // 600/600 it falls before a window starting at 1.0005.
    const SampleTime q = quantizedEdge(S, v, T, e);
    if (!q.valid || !SourceFrameReader::isTime(q, S, D))
        throw PellamFilmError(kAnchorEvidenceField, kAnchorOutsideWindow);

    // The frame asked for is that edge, and the one delivered lies within half a source frame.
    const double h = sourceHalfFrame(v, F);
    // The requested time is compared as a fraction, so a different timescale does not matter. The
    // drift test is written as a negated <= so that NaN fails as well. At 25 fps and speed 1, h is
    // 0.02: a drift of -0.015 passes, 0.03 does not.
    if (!anchorTimesEqual(evidence.requested, q) || !std::isfinite(h) || !(h > 0) || !(std::fabs(evidence.drift) <= h))
        throw PellamFilmError(kAnchorEvidenceField, kAnchorDrift);

    // A fallback read may not have searched further than that half frame.
    const SampleTime limit = toleranceLimit(h, evidence.usedFallback);
    // Validity and timescale come first because anchorCompareTimes() does not check them. With no
    // fallback the limit is zero, so a positive tolerance is refused.
    if (!evidence.tolerance.valid || evidence.tolerance.timescale <= 0 ||
        anchorCompareTimes(evidence.tolerance, limit) > 0)
        throw PellamFilmError("production.anchors.source_frame.used_tolerance", kAnchorTolerance);

    SourceFrameReader::requireUnchanged(evidence, kAnchorEvidenceField);

    // Covers more than the anchor stores: the source identity, the clip's window, speed and
    // position, and the project frame rate. Moving the clip from 4 s to 5 s therefore changes the
    // fingerprint even if the same source frame is meant. Changing a key or value form here would
    // make saved anchors stale.
    const JSONValue fingerprinted = JSONValue::object({{"role", *roleText},
                                                       {"source_edge", *edgeText},
                                                       {"from_shot_id", *fromText},
                                                       {"asset_url", *assetURL},
                                                       {"source_frame", evidence.json},
                                                       {"source", *sourceIdentity},
                                                       {"source_in", S},
                                                       {"source_duration", D},
                                                       {"speed", v},
                                                       {"timeline_start", T},
                                                       {"project_frame_rate", F}});
    SourceAnchor result;
    result.role = *role;
    result.sourceEdge = *edge;
    result.fromShotID = *fromText;
    result.assetURL = *assetURL;
    // Encodes the validated form and not the text as received. validateAnchors() counts on a saved
    // anchor giving the same text again when it is read back.
    result.sourceFrame = evidence.json.encodedData();
    // Stored text that could never be written back would lock the plan out of every reader.
    if (result.sourceFrame.size() > maximumSourceFrameBytes) throw PellamFilmError(kAnchorField, kAnchorTooLarge);
    result.fingerprint = AIFilmProductionEvidence::fingerprint(fingerprinted);
    return result;
}

void validateAnchors(const std::vector<SourceAnchor>& anchors, const AIFilmProductionGraph::Shot& shot,
                     const std::vector<AIFilmProductionGraph::Shot>& shots, const TimelineState& timeline,
                     const ReadableFiles& readableFiles) {
    std::vector<JSONValue> forms;
    forms.reserve(anchors.size());
    // Every saved anchor is converted before the count is checked, so damaged evidence is reported
    // ahead of a list that is too long.
    for (const auto& saved : anchors) forms.push_back(anchorJSON(saved));
    if (anchors.size() > 2) throw PellamFilmError(kAnchorField, "Expected at most one first and one last anchor.");
    std::vector<SourceAnchor> read;
    read.reserve(forms.size());
    for (const auto& form : forms) read.push_back(anchor(form, shot, shots, timeline, readableFiles));
    // With at most two anchors left, this one comparison finds every repeated role.
    if (read.size() == 2 && read[0].role == read[1].role)
        throw PellamFilmError(kAnchorField, "Each input role has at most one source anchor.");
    // Compares what anchor() has just derived from the current clip with what was saved, which is
    // where an outdated fingerprint shows up. An empty list passes.
    if (read != anchors)
        throw PellamFilmError(kAnchorField,
                              "Saved anchor evidence is stale or has an invalid fingerprint; refresh it "
                              "from the current bound output.");
}

}  // namespace tavlen::AIFilmProductionCapture
