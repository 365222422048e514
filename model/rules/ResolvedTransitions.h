#pragma once
// Transitions on the main track as the clips now stand. A transition is stored as a wish on
// the outgoing clip of a cut (kind and length); whether the cut can carry it, how long it can
// really be and what the renderers get all follow from the two clips here. Every reader of
// transitions (preview, audio, export, the timeline's masks and drops, the library, the AI
// tools) asks these functions, so that one rule decides when two clips touch.

#include "model/timeline/ClipTransition.h"
#include "model/timeline/EditClip.h"
#include "model/timeline/TimelineState.h"

#include <optional>
#include <vector>

namespace tavlen {

// Where a seam's transition plays, timeline seconds.
struct TransitionRange {
    double start = 0;
    double duration = 0;
    friend bool operator==(const TransitionRange&, const TransitionRange&) = default;
};

// How long a transition a seam allows.
struct TransitionFit {
    enum class Kind { fits, notAdjacent, tooShort };
    Kind kind = Kind::notAdjacent;
    double duration = 0;  // for `fits` only

    static TransitionFit fits(double seconds) { return {Kind::fits, seconds}; }
    static TransitionFit notAdjacent() { return {Kind::notAdjacent, 0}; }
    static TransitionFit tooShort() { return {Kind::tooShort, 0}; }
    // The allowed length; none for both refusals, which every reader but the library's
    // placement treats alike.
    std::optional<double> length() const {
        if (kind == Kind::fits) return duration;
        return std::nullopt;
    }
    friend bool operator==(const TransitionFit&, const TransitionFit&) = default;
};

// Where the media of a transition of some length comes from: spare source after the outgoing
// clip's out point and before the incoming clip's in point, and frozen edge frames for the rest.
struct TransitionHandles {
    double outgoingTail = 0;
    double incomingHead = 0;
    double outgoingHold = 0;
    double incomingHold = 0;
    friend bool operator==(const TransitionHandles&, const TransitionHandles&) = default;
};

namespace ResolvedTransitions {

// How far from closed a cut may be, either way, for its clips to count as touching. A seam at
// exactly this distance still takes a transition (its longest length follows the touching
// rule), but only a seam strictly closer is blended across the cut when the timeline resolves.
inline constexpr double touchTolerance = 0.02;
// A transition this short or shorter is not shown and not rendered.
inline constexpr double shortestLength = 0.01;
// The longest transition, and the share of the shorter clip it may take.
inline constexpr double longestLength = 2;
inline constexpr double touchingShare = 0.4;
inline constexpr double overlappingShare = 0.45;
// A blend on touching clips needs more than this; a black fade does not.
inline constexpr double shortestBlend = 0.05;

// Incoming start minus outgoing end; negative is an overlap.
double seamGap(const EditClip& outgoing, const EditClip& incoming);
// Touching closely enough to blend across the cut (ranges, resolution): |gap| < 0.02 s.
bool touches(double gap);
bool touches(const EditClip& outgoing, const EditClip& incoming);
// Touching as the longest allowed length reads it: |gap| <= 0.02 s, either way.
bool withinTouch(double gap);
// The clips meet or overlap: no gap of more than 0.02 s between them.
bool adjacent(double gap);

TransitionFit maximumDuration(const EditClip& outgoing, const EditClip& incoming, ClipTransition kind);
// Seam i (after main clip i) with `kind`, or the outgoing clip's own kind when none.
TransitionFit maximumTransitionDuration(const TimelineState& state, long long afterMainClipAt,
                                        std::optional<ClipTransition> kind = std::nullopt);

std::optional<TransitionRange> range(const EditClip& outgoing, const EditClip& incoming, double duration);
// The range shown for seam i; none without a transition that fits there.
std::optional<TransitionRange> transitionRange(const TimelineState& state, long long afterMainClipAt);
bool isInsideTransition(const TimelineState& state, double time);

double headHandle(const EditClip& clip);
double tailHandle(const EditClip& clip);
TransitionHandles handles(const EditClip& outgoing, const EditClip& incoming, double duration);

// The copy the renderers read: blend seams of touching clips become overlaps of their
// resolved length, black fades become plain fades of the two clips, frozen parts are
// recorded on the clips, and transitions that cannot play are cleared.
TimelineState withResolvedTransitions(const TimelineState& state);

// The seams of the main track that show a transition (index of the outgoing clip), ascending.
std::vector<int> transitionSeamIndices(const TimelineState& state);
// The same among the seams after main clips first to last - 1 (a row draws those in view).
std::vector<int> transitionSeamIndices(const TimelineState& state, std::size_t first, std::size_t last);
// Whether the seam after main clip `seam` is one of those.
bool isTransitionSeam(const TimelineState& state, std::size_t seam);

// Where a transition of `kind` dragged to content x (points, time t at t × pps) would land.
struct DropLanding {
    int seamIndex = 0;
    double duration = 0;
    double x = 0;
    double width = 0;
    friend bool operator==(const DropLanding&, const DropLanding&) = default;
};
inline constexpr double dropReach = 40;      // points from a cut
inline constexpr double shortestOutline = 18;  // points
std::optional<DropLanding> dropLanding(const TimelineState& state, std::optional<ClipTransition> kind, double x,
                                       double pps);

}  // namespace ResolvedTransitions
}  // namespace tavlen
