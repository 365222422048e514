/*
 * Picks the main-track cut that a library transition goes to and writes transitions into a
 * timeline state. A transition is kept on the outgoing clip of its cut, as a kind and a length, so
 * the clip before a cut stands for the cut throughout. `transitionTarget` only reads the state.
 * The two `apply` functions look at the state they are given and return an edit holding plain
 * values, which runs the matching setter on the state it later receives.
 */
#include "model/edits/TransitionEdits.h"

#include "model/rules/ResolvedTransitions.h"
#include "model/timeline/Limit.h"

#include <algorithm>
#include <cmath>

namespace tavlen::TransitionEdits {

// At or below the least length gives it, above the most gives that; no caller hands in a NaN
// (every length comes from JSON, a spin box or finite clip timings), and one passes as it is.
double clampedDuration(double seconds) { return limit(seconds, minimumDuration, maximumDuration); }

void setTransition(TimelineState& state, ClipTransition kind, double duration, const platform::Uuid& clipID,
                   bool keepDuration) {
    EditTiming::updateClip(state, clipID, [&](EditClip& c) {
        c.transitionAfter = kind;
        if (!keepDuration) c.transitionDuration = clampedDuration(duration);
    });
}

void setTransitionOnAllSeams(TimelineState& state, ClipTransition kind, double duration) {
    // Written as `i + 1 < size` because `size - 1` would wrap around on an empty track; the last
    // clip is left as it was.
    for (std::size_t i = 0; i + 1 < state.mainClips.size(); ++i) {
        EditClip& c = state.mainClips.edit(i);
        c.transitionAfter = kind;
        c.transitionDuration = duration;
    }
}

void removeAllTransitions(TimelineState& state) {
    // This goes up to the last clip too, which `setTransitionOnAllSeams` skips, and reads before
    // calling `edit` so that clips with nothing to clear are not touched.
    for (std::size_t i = 0; i < state.mainClips.size(); ++i)
        if (state.mainClips[i].transitionAfter != ClipTransition::none)
            state.mainClips.edit(i).transitionAfter = ClipTransition::none;
}

bool hasMainTrackTransitions(const TimelineState& state) {
    return std::any_of(state.mainClips.begin(), state.mainClips.end(),
                       [](const EditClip& c) { return c.transitionAfter != ClipTransition::none; });
}

bool seamTouches(const EditClip& outgoing, const EditClip& incoming) {
    return ResolvedTransitions::adjacent(ResolvedTransitions::seamGap(outgoing, incoming));
}

TransitionLibraryTarget transitionTarget(const TimelineState& state, const EditSelection& selection, double at) {
    const auto& main = state.mainClips;
    const std::size_t n = main.size();
    // From here on `main[0]` and a clip after the chosen seam exist.
    if (n < 2) return TransitionLibraryTarget::noSeam();
    if (selection.clipIDs.size() >= 2) return TransitionLibraryTarget::multipleSelection();

    auto indexOf = [&](const platform::Uuid& id) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < n; ++i)
            if (main[i].id == id) return i;
        return std::nullopt;
    };
    // A selected seam wins, then a single selected clip, then the cut nearest to `at`. An id that
    // is not on the main track, or is its last clip, falls through to the next choice.
    std::optional<std::size_t> seam;
    if (selection.transitionSeamID)
        if (auto i = indexOf(*selection.transitionSeamID); i && *i + 1 < n) seam = i;
    if (!seam && selection.clipIDs.size() == 1)
        if (auto i = indexOf(*selection.clipIDs.begin()); i && *i + 1 < n) seam = i;
    if (!seam) {
        std::size_t best = 0;
        double bestDistance = std::fabs(main[0].timelineEnd() - at);
        // The strict comparison keeps the earlier cut on a tie: with cuts at 4 and 10 and `at` 7,
        // both are 3 away and the one at 4 stays.
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const double d = std::fabs(main[i].timelineEnd() - at);
            if (d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        seam = best;
    }
    const EditClip& out = main[*seam];
    const EditClip& in = main[*seam + 1];
    // Tested after the choice, so a gap at the chosen cut is reported rather than another cut
    // being tried.
    if (!seamTouches(out, in)) return TransitionLibraryTarget::notAdjacent();
    return TransitionLibraryTarget::at(TransitionSeam{out, in});
}

std::optional<StateEdit> applyTransition(const TimelineState& state, ClipTransition kind,
                                         const platform::Uuid& clipID) {
    const EditClip* c = state.clip(clipID);
    if (!c) return std::nullopt;
    const bool had = c->transitionAfter != ClipTransition::none;
    // `had` is settled now, from `state`, not when the edit runs; the capture copies the id, so
    // the caller's reference need not outlive this call.
    return StateEdit([=](TimelineState& s) { setTransition(s, kind, newTransitionDuration, clipID, had); });
}

std::optional<StateEdit> applyTransitionToAllSeams(const TimelineState& state, const platform::Uuid& fromClipID) {
    const EditClip* c = state.clip(fromClipID);
    if (!c || c->transitionAfter == ClipTransition::none) return std::nullopt;
    const ClipTransition kind = c->transitionAfter;
    const double duration = c->transitionDuration;
    return StateEdit([=](TimelineState& s) { setTransitionOnAllSeams(s, kind, duration); });
}

}  // namespace tavlen::TransitionEdits
