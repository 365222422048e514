/*
 * Works out whether neighbouring main clips can carry a transition, how long it may be and where
 * it lies, and builds the state in which those transitions are laid out. The gap between the two
 * clips steers everything: touching clips use the stored length, capped by maximumDuration, while
 * overlapping clips use the overlap itself. Seam i lies between main clips i and i + 1.
 * withResolvedTransitions measures the clips it is given and writes to a copy, because its result
 * already has clips stretched across their cuts.
 */
#include "model/rules/ResolvedTransitions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tavlen::ResolvedTransitions {

namespace {

// The smaller of a stored wish and a limit; a NaN wish takes the limit.
double capped(double wish, double limit) { return wish < limit ? wish : limit; }

bool isBlend(ClipTransition kind) { return kind != ClipTransition::none && kind != ClipTransition::blackFade; }

std::size_t count(const TimelineState& state) { return state.mainClips.size(); }

}  // namespace

double seamGap(const EditClip& outgoing, const EditClip& incoming) {
    return incoming.timelineStart - outgoing.timelineEnd();
}

// A gap entered as 0.02 s comes out of the subtraction of two clip times a hair above or below
// it (4.02 - 4.0 is 0.0199999999999996), so both tests allow for that hair: the boundary does
// not depend on where the clips lie.
constexpr double hair = 1e-9;

// Strict, unlike withinTouch: a gap of exactly the tolerance still counts as adjacent but not as
// touching.
bool touches(double gap) { return std::fabs(gap) < touchTolerance - hair; }
bool touches(const EditClip& outgoing, const EditClip& incoming) { return touches(seamGap(outgoing, incoming)); }
bool withinTouch(double gap) { return std::fabs(gap) <= touchTolerance + hair; }
// Any overlap counts, however deep; a gap counts up to the tolerance.
bool adjacent(double gap) { return gap < 0 || withinTouch(gap); }

// The checks run from the general to the particular: distance, then no transition, then overlap,
// then touching clips. The shorter clip sets the limit, so a transition cannot outgrow either of
// them.
TransitionFit maximumDuration(const EditClip& outgoing, const EditClip& incoming, ClipTransition kind) {
    const double gap = seamGap(outgoing, incoming);
    if (!adjacent(gap)) return TransitionFit::notAdjacent();
    if (kind == ClipTransition::none) return TransitionFit::fits(longestLength);
    const double shorter = std::min(outgoing.timelineDuration(), incoming.timelineDuration());
    if (!withinTouch(gap)) return TransitionFit::fits(std::min(overlappingShare * shorter, longestLength));
    const double m = std::min(touchingShare * shorter, longestLength);
    // Blends need a minimum length and black fades do not. The negated comparison also refuses a
    // NaN length.
    if (kind != ClipTransition::blackFade && !(m > shortestBlend)) return TransitionFit::tooShort();
    return TransitionFit::fits(m);
}

// The index is signed, so -1 is a valid question and gets notAdjacent. Without a kind, the one
// stored on the outgoing clip is measured.
TransitionFit maximumTransitionDuration(const TimelineState& state, long long i, std::optional<ClipTransition> kind) {
    if (i < 0 || static_cast<std::size_t>(i) + 1 >= count(state)) return TransitionFit::notAdjacent();
    const EditClip& out = state.mainClips[static_cast<std::size_t>(i)];
    const EditClip& in = state.mainClips[static_cast<std::size_t>(i) + 1];
    return maximumDuration(out, in, kind.value_or(out.transitionAfter));
}

// Between touching clips the range is centred on the cut: an end at 10 and a duration of 1 give
// 9.5 to 10.5. Overlapping clips ignore `duration`: an end at 10 and an incoming start at 9.2 give
// 0.8 s from 9.2.
std::optional<TransitionRange> range(const EditClip& outgoing, const EditClip& incoming, double duration) {
    const double end = outgoing.timelineEnd();
    if (touches(incoming.timelineStart - end)) {
        if (!(duration > shortestLength)) return std::nullopt;
        return TransitionRange{end - duration / 2, duration};
    }
    const double overlap = end - incoming.timelineStart;
    if (!(overlap > shortestLength)) return std::nullopt;
    return TransitionRange{incoming.timelineStart, overlap};
}

std::optional<TransitionRange> transitionRange(const TimelineState& state, long long i) {
    if (i < 0 || static_cast<std::size_t>(i) + 1 >= count(state)) return std::nullopt;
    const EditClip& out = state.mainClips[static_cast<std::size_t>(i)];
    const EditClip& in = state.mainClips[static_cast<std::size_t>(i) + 1];
    if (out.transitionAfter == ClipTransition::none) return std::nullopt;
    const std::optional<double> maximum = maximumDuration(out, in, out.transitionAfter).length();
    if (!maximum) return std::nullopt;
    return range(out, in, capped(out.transitionDuration, *maximum));
}

bool isInsideTransition(const TimelineState& state, double time) {
    for (std::size_t i = 0; i + 1 < count(state); ++i) {
        const auto r = transitionRange(state, static_cast<long long>(i));
        // A millisecond of margin on both sides makes a time that is on an edge apart from
        // rounding count as inside.
        if (r && r->start - 0.001 < time && time < r->start + r->duration + 0.001) return true;
    }
    return false;
}

// Unused source before the clip's start, in timeline seconds: a source start of 3 at speed 2
// leaves 1.5 s.
double headHandle(const EditClip& clip) { return std::max(clip.sourceStart, 0.0) / clip.effectiveSpeed(); }

double tailHandle(const EditClip& clip) {
    // With no known file length the clip's own duration stands in, so a source start of 0 or more
    // leaves no spare tail.
    double available = clip.sourceDuration;
    if (clip.info) available = clip.info->duration;
    else if (clip.audioAssetDuration) available = *clip.audioAssetDuration;
    const double spare = available - (clip.sourceStart + clip.sourceDuration);
    return (spare > 0 ? spare : 0.0) / clip.effectiveSpeed();
}

// Divides the d seconds of a blend between real footage beyond the cut and held frames. Footage
// comes first, the outgoing tail before the incoming head: with d = 1, a tail of 0.7 and plenty of
// head, the split is 0.7 and 0.3 without holds. The four parts add up to d.
TransitionHandles handles(const EditClip& outgoing, const EditClip& incoming, double d) {
    TransitionHandles h;
    h.outgoingTail = std::min(d, tailHandle(outgoing));
    const double incomingSpare = headHandle(incoming);
    const double head = std::min(d, incomingSpare);
    // The hair of slack keeps a rounding error from producing a tiny hold.
    if (d - 1e-9 <= h.outgoingTail + head) {
        h.incomingHead = std::min(d - h.outgoingTail, incomingSpare);
        return h;
    }
    h.incomingHead = head;
    const double shortfall = d - h.outgoingTail - head;
    // The outgoing side is held up to half of d and the incoming side takes the rest. With d = 1,
    // a tail of 0.2 and a head of 0.3, 0.5 s is missing: 0.3 is held on the outgoing side and 0.2
    // on the incoming one, so each covers 0.5.
    h.outgoingHold = std::min(shortfall, std::max(d / 2 - h.outgoingTail, 0.0));
    h.incomingHold = shortfall - h.outgoingHold;
    return h;
}

// Throughout the three steps `clips` is the unchanged input and `resolved` takes the writes.
// Measuring the rewritten clips instead would find overlaps where the cuts used to touch, and the
// limits would come out differently.
TimelineState withResolvedTransitions(const TimelineState& state) {
    TimelineState out = state;
    const std::size_t n = count(state);
    if (n < 2) return out;
    const auto& clips = state.mainClips;
    std::vector<EditClip> resolved(clips.begin(), clips.end());

    auto visibleTouching = [&](std::size_t i) {
        return !clips[i].isHidden && !clips[i + 1].isHidden && touches(clips[i], clips[i + 1]);
    };
    // 1. The overlap each blend seam of touching clips gets.
    std::vector<double> g(n, 0.0);
    // An entry that stays 0 means no blend at this seam, and step 3 relies on that.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const EditClip& a = clips[i];
        if (!visibleTouching(i) || !isBlend(a.transitionAfter)) continue;
        if (auto m = maximumDuration(a, clips[i + 1], a.transitionAfter).length())
            g[i] = capped(a.transitionDuration, *m);
    }
    // 2. Black fades become plain fades out of and into the cut.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const EditClip& a = clips[i];
        if (!visibleTouching(i) || a.transitionAfter != ClipTransition::blackFade) continue;
        const auto m = maximumDuration(a, clips[i + 1], a.transitionAfter).length();
        if (!m) continue;
        const double b = capped(a.transitionDuration, *m);
        if (!(b > shortestLength)) continue;
        // Each side gets half the length, so a fade of 1 s darkens for 0.5 s before the cut and
        // brightens for 0.5 s after it.
        resolved[i].transitionAfter = ClipTransition::none;
        resolved[i].videoFadeOutDuration = resolved[i].fadeOutDuration = b / 2;
        resolved[i + 1].videoFadeInDuration = resolved[i + 1].fadeInDuration = b / 2;
    }
    // 3. Kinds that cannot play are cleared; blend seams reach across the cut.
    for (std::size_t l = 0; l < n; ++l) {
        const EditClip& c = clips[l];
        EditClip& r = resolved[l];
        const bool last = l + 1 == n;
        if (last || c.isHidden || clips[l + 1].isHidden ||
            !maximumDuration(c, clips[l + 1], c.transitionAfter).length())
            r.transitionAfter = ClipTransition::none;
        const double speed = c.effectiveSpeed();
        if (!last && g[l] > 0) {
            const TransitionHandles h = handles(c, clips[l + 1], g[l]);
            r.transitionDuration = g[l];
            // The extension is in timeline seconds and the source duration is not, hence the
            // factor of speed. Held time is counted in the duration too, and renderHoldTail tells
            // how much of it has no footage.
            r.sourceDuration += (h.outgoingTail + h.outgoingHold) * speed;
            r.renderHoldTail = h.outgoingHold;
        }
        if (l > 0 && g[l - 1] > 0) {
            // Same arguments as the outgoing clip used for this seam, so both sides agree on the
            // split. If clips meet at 10 with a tail of 0.7 and a head of 0.3, the first now ends
            // at 10.7 and the second starts at 9.7, an overlap of exactly 1 s.
            const TransitionHandles h = handles(clips[l - 1], c, g[l - 1]);
            const double e = h.incomingHead + h.incomingHold;
            // With a hold this can go below 0; renderHoldHead marks the part that reads no source.
            r.sourceStart -= e * speed;
            r.sourceDuration += e * speed;
            r.timelineStart -= e;
            r.renderHoldHead = h.incomingHold;
        }
    }
    out.mainClips = SharedList<EditClip>(std::move(resolved));
    return out;
}

// Follows the same rules as transitionRange, so a change to one of them has to be made in the
// other.
bool isTransitionSeam(const TimelineState& state, std::size_t seam) {
    const auto& clips = state.mainClips;
    // Adding to the seam rather than subtracting from the size avoids wrapping around on an empty
    // list.
    if (seam + 1 >= clips.size()) return false;
    const EditClip& a = clips[seam];
    const EditClip& b = clips[seam + 1];
    if (a.transitionAfter == ClipTransition::none) return false;
    const auto m = maximumDuration(a, b, a.transitionAfter).length();
    if (!m) return false;
    const double length = touches(a, b) ? capped(a.transitionDuration, *m) : a.timelineEnd() - b.timelineStart;
    return length > shortestLength;
}

std::vector<int> transitionSeamIndices(const TimelineState& state) {
    return transitionSeamIndices(state, 0, state.mainClips.size());
}

std::vector<int> transitionSeamIndices(const TimelineState& state, std::size_t first, std::size_t last) {
    std::vector<int> seams;
    // `last` is exclusive and may lie beyond the list.
    for (std::size_t i = first; i < last && i + 1 < state.mainClips.size(); ++i)
        if (isTransitionSeam(state, i)) seams.push_back(static_cast<int>(i));
    return seams;
}

// Finds the nearest cut within reach of x that can take the kind, then computes the outline to
// show there.
std::optional<DropLanding> dropLanding(const TimelineState& state, std::optional<ClipTransition> kind, double x,
                                       double pps) {
    if (!kind) return std::nullopt;
    const auto& clips = state.mainClips;
    if (clips.size() < 2) return std::nullopt;
    std::optional<std::size_t> best;
    double bestDistance = 0;
    for (std::size_t i = 0; i + 1 < clips.size(); ++i) {
        const EditClip& a = clips[i];
        const EditClip& b = clips[i + 1];
        const double distance = std::fabs(x - pps * a.timelineEnd());
        // The strict comparison leaves a tie with the earlier seam.
        if (!(distance <= dropReach) || (best && !(distance < bestDistance))) continue;
        // A seam that cannot take this kind is passed over, so one further off but within reach
        // can still win.
        if (!maximumDuration(a, b, *kind).length()) continue;
        best = i;
        bestDistance = distance;
    }
    if (!best) return std::nullopt;
    const EditClip& a = clips[*best];
    const EditClip& b = clips[*best + 1];
    const auto maximum = maximumDuration(a, b, *kind).length();
    if (!maximum) return std::nullopt;
    // Replacing a transition keeps its stored length; a new one asks for half a second. Both are
    // capped to what fits.
    const double wish =
        a.transitionAfter != ClipTransition::none ? a.transitionDuration : 0.5;
    const double length = capped(wish, *maximum);
    const auto r = range(a, b, length);
    if (!r) return std::nullopt;
    DropLanding landing;
    landing.seamIndex = static_cast<int>(*best);
    landing.duration = length;
    landing.width = std::max(pps * r->duration, shortestOutline);
    // Left edge of the outline, centred on the transition even when the width was raised to the
    // minimum. A middle at 10 s and 100 pixels per second with a width of 40 gives 980.
    landing.x = pps * (r->start + r->duration / 2) - landing.width / 2;
    return landing;
}

}  // namespace tavlen::ResolvedTransitions
