/*
 * Carries out cuts and transition changes on a TimelineState, sorts ids for deletion and describes
 * single seams. Requests that can't be met throw AIToolError, whose text tells the AI what was
 * wrong. Each editing function first settles which clips are affected and makes its own checks,
 * and only then touches the state. A seam is known by the index of its outgoing clip, so seam i
 * lies between main clips i and i + 1. seamReport only reads: it describes how a seam plays,
 * including when its transition is not shown.
 */
#include "Tavlen/ai/timeline/AITimelineChecks.h"

#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/ai/timeline/AITimelineSummary.h"
#include "model/edits/TransitionEdits.h"
#include "model/rules/ResolvedTransitions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace tavlen::AITimelineEdits {

using mcpkit::JSONValue;

namespace {

constexpr double kInside = 0.001;

bool holdsInside(const EditClip& c, double at) { return c.timelineStart + kInside < at && at < c.timelineEnd() - kInside; }

}  // namespace

// The limit of 9e12 s is 9e15 ms, just below 2^53. Because the test is a negated less-than, NaN
// and infinities also come back unchanged. Otherwise 1.23456 becomes 1235 / 1000 = 1.235.
double roundedMillis(double seconds) {
    // Past 2^53 ms a double holds no fraction of a millisecond, and the product would overflow.
    if (!(std::fabs(seconds) < 9e12)) return seconds;
    return std::round(seconds * 1000) / 1000;
}

std::vector<platform::Uuid> splitClips(std::vector<platform::Uuid> clipIDs, double at, bool linked,
                                       TimelineState& state) {
    // With no ids given, only the main track is searched, and the list gets at most one clip. It
    // stays empty when `at` falls in a gap, past the end or within 1 ms of a clip's edge.
    if (clipIDs.empty()) {
        for (const EditClip& c : state.mainClips)
            if (holdsInside(c, at)) {
                clipIDs.push_back(c.id);
                break;
            }
        if (clipIDs.empty())
            throw AIToolError("No V1 clip is under " + decimalWithFraction(at) +
                              " s. Pass clip_ids, or pick a time inside a clip.");
    }
    // Every id in the list is checked before anything is cut, so one bad id can't leave the others
    // already split.
    for (const platform::Uuid& id : clipIDs) {
        const EditClip* c = state.clip(id);
        if (!c || !holdsInside(*c, at))
            throw AIToolError("Clip " + AITimelineSummary::shortID(id, 8) + " does not cover " + decimalWithFraction(at) +
                              " s, so it cannot be cut there.");
    }
    // The set drops ids named twice. Linked clips join it without the holdsInside check that named
    // clips must pass. The loop walks clipIDs, not the set, because inserting into a set while
    // walking it could invalidate the iterators.
    std::unordered_set<platform::Uuid> cutting(clipIDs.begin(), clipIDs.end());
    if (linked)
        for (const platform::Uuid& id : clipIDs)
            for (const platform::Uuid& q : state.linkedClipIDs(id)) cutting.insert(q);
    const std::vector<platform::Uuid> pieces = split(cutting, at, state);
    // The ids passed to split stand for the left halves and `pieces` for the right ones. Both need
    // their animation trimmed, since each now covers only part of the old source window.
    std::unordered_set<platform::Uuid> touched = cutting;
    touched.insert(pieces.begin(), pieces.end());
    const ProjectFrameRate rate = state.frameRate;
    state.editEveryClip([&](EditClip& c) {
        if (touched.contains(c.id) && c.animation) c.animation = c.animationTrimmedToSource(rate);
    });
    return pieces;
}

// Only sorts ids; removing the items is left to the caller. An id can fail in two ways: the table
// can't resolve its text, or it resolves to something findTimelineItem doesn't find.
Deletion resolveDeletion(const std::vector<std::string>& ids, const TimelineState& state) {
    const AIShortIDs table(state);
    std::vector<std::string> problems;
    Deletion deletion;
    for (const std::string& text : ids) {
        platform::Uuid id;
        try {
            id = table.resolve(text);
        } catch (const AIToolError& error) {
            // The error is kept rather than passed on, so the remaining ids are still checked and
            // the AI can correct them all in one go.
            problems.push_back(error.message());
            continue;
        }
        const std::optional<AIItemKind> kind = findTimelineItem(id, state);
        if (!kind) {
            problems.push_back("Nothing in the project has id \"" + text + "\".");
            continue;
        }
        switch (*kind) {
            case AIItemKind::clip: deletion.clips.insert(id); break;
            case AIItemKind::text: deletion.texts.insert(id); break;
            case AIItemKind::filter: deletion.looks.insert(id); break;
            case AIItemKind::shape: deletion.shapes.insert(id); break;
            case AIItemKind::cue: deletion.cues.insert(id); break;
        }
    }
    // One problem is enough to throw, and the ids sorted so far are then dropped with the local
    // Deletion.
    if (!problems.empty()) {
        // Each id that fails is told in order, as often as it was named.
        std::string message;
        for (const std::string& p : problems) message += (message.empty() ? "" : " ") + p;
        throw AIToolError(message + " Nothing was deleted (the batch is all-or-nothing): " +
                          "call get_timeline (or get_subtitles) for the current ids and call delete_items again.");
    }
    return deletion;
}

std::vector<platform::Uuid> applyTransition(ClipTransition kind, std::optional<double> duration,
                                            const std::optional<platform::Uuid>& after, bool all,
                                            SharedList<EditClip>& mainClips) {
    std::vector<std::size_t> seams;
    if (all) {
        // Written as i + 1 < size() because size() - 1 would wrap to a huge number on an empty
        // track. Seams with a gap are passed over here, whereas a gap at a single named seam is
        // refused.
        for (std::size_t i = 0; i + 1 < mainClips.size(); ++i)
            if (ResolvedTransitions::adjacent(ResolvedTransitions::seamGap(mainClips[i], mainClips[i + 1])))
                seams.push_back(i);
        if (seams.empty()) throw AIToolError("No two V1 clips touch, so there is no cut to put a transition on.");
    } else {
        std::optional<std::size_t> index;
        // Without `after` the loop never runs, so a missing id and an id that isn't on the main
        // track end in the same refusal.
        for (std::size_t i = 0; after && i < mainClips.size(); ++i)
            if (mainClips[i].id == *after) index = i;
        if (!index)
            throw AIToolError("after_clip_id must be a clip on V1 (transitions only exist between V1 clips).");
        if (*index + 1 >= mainClips.size()) throw AIToolError("That is the last clip on V1; there is no clip after it.");
        const EditClip& out = mainClips[*index];
        const EditClip& in = mainClips[*index + 1];
        const TransitionFit fit = ResolvedTransitions::maximumDuration(out, in, kind);
        if (fit.kind == TransitionFit::Kind::notAdjacent)
            throw AIToolError("The two clips do not touch (there is a " +
                              threeDecimals(ResolvedTransitions::seamGap(out, in)) + " s gap). Close the gap first.");
        if (fit.kind == TransitionFit::Kind::tooShort)
            throw AIToolError("One of the two clips is too short for a transition.");
        seams.push_back(*index);
    }
    std::vector<platform::Uuid> changed;
    for (std::size_t i : seams) {
        const EditClip& out = mainClips[i];
        // The requested duration comes first, then the one already on this seam, then the default.
        // Changing only the kind therefore starts from the seam's present length.
        double length = duration ? *duration
                        : out.transitionAfter != ClipTransition::none ? out.transitionDuration
                                                                       : TransitionEdits::newTransitionDuration;
        // Caps the length at what the two clips allow: 2 s asked for where 0.8 s fits becomes 0.8.
        // When length() is empty, as `all` doesn't rule out, there is no cap and the transition is
        // still stored.
        if (const std::optional<double> allowed = ResolvedTransitions::maximumDuration(out, mainClips[i + 1], kind).length())
            length = std::min(length, *allowed);
        // Runs after the cap, so clampedDuration has the last word on the stored value.
        length = TransitionEdits::clampedDuration(length);
        EditClip& edited = mainClips.edit(i);
        edited.transitionAfter = kind;
        edited.transitionDuration = length;
        changed.push_back(edited.id);
    }
    return changed;
}

JSONValue seamReport(std::ptrdiff_t index, ClipTransition kind, const TimelineState& state,
                     std::optional<double> requestedDuration, std::size_t idLength) {
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (index < 0 || static_cast<std::size_t>(index) + 1 >= state.mainClips.size()) return JSONValue(JSONValue::Object{});
    const EditClip& out = state.mainClips[static_cast<std::size_t>(index)];
    const EditClip& in = state.mainClips[static_cast<std::size_t>(index) + 1];
    JSONValue::Object report;
    report["after"] = AITimelineSummary::shortID(out.id, idLength);
    report["cut"] = roundedMillis(out.timelineEnd());
    if (kind == ClipTransition::none) return JSONValue(std::move(report));
    const std::optional<TransitionRange> range = ResolvedTransitions::transitionRange(state, index);
    if (!range) {
        report["not_shown"] = "one of the two clips is too short for a transition";
        return JSONValue(std::move(report));
    }
    report["from"] = roundedMillis(range->start);
    report["to"] = roundedMillis(range->start + range->duration);
    report["duration"] = roundedMillis(range->duration);
    // The 0.01 s tolerance hides rounding differences: 1 s asked and 0.995 s given reports
    // nothing, while 0.8 s given reports shortened_from 1.
    if (requestedDuration && *requestedDuration > range->duration + 0.01) report["shortened_from"] = roundedMillis(*requestedDuration);
    // The range is already in the report at this point, so a hidden clip yields both the times and
    // the reason nothing is seen.
    if (out.isHidden || in.isHidden) {
        report["not_shown"] = "one of the two clips is hidden; the transition comes back when it is shown";
        return JSONValue(std::move(report));
    }
    if (!ResolvedTransitions::touches(out, in) || kind == ClipTransition::blackFade) return JSONValue(std::move(report));
    const TransitionHandles handles = ResolvedTransitions::handles(out, in, range->duration);
    // Holds of 5 ms or less are left out, so a missing key means no freeze worth telling.
    if (handles.outgoingHold > 0.005) report["holds_last_frame"] = roundedMillis(handles.outgoingHold);
    if (handles.incomingHold > 0.005) report["holds_first_frame"] = roundedMillis(handles.incomingHold);
    return JSONValue(std::move(report));
}

}  // namespace tavlen::AITimelineEdits
