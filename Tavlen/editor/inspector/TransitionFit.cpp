/*
 * Measures the gap between two neighbouring clips and turns it into the longest transition they
 * allow, counting up to 0.02 s apart as touching and an overlap beyond 0.02 s as already blended.
 */
#include "Tavlen/editor/inspector/TransitionFit.h"

#include <algorithm>

namespace tavlen {

TransitionFit TransitionFit::of(const EditClip& outgoing, const EditClip& incoming, ClipTransition kind) {
    const double gap = incoming.timelineStart - outgoing.timelineEnd();
    if (gap > 0.02) return {Kind::notTouching, 0};
    if (kind == ClipTransition::none) return {Kind::seconds, 2};
    const double shorter = std::min(outgoing.timelineDuration(), incoming.timelineDuration());
    if (gap < -0.02) return {Kind::seconds, std::min(0.45 * shorter, 2.0)};
    const double d = std::min(0.4 * shorter, 2.0);
    // A shorter clip of 0.1 s gives 0.04 s, which only Black fade may still use.
    if (!(d > 0.05) && kind != ClipTransition::blackFade) return {Kind::tooShort, 0};
    return {Kind::seconds, d};
}

}  // namespace tavlen
