/*
 * Decides whether an edit calls for packing the main track, and counts the clips that packing
 * moved. With the magnet on both before and after, it packs only if the clips' arrangement
 * differs; a magnet just switched on packs without comparing.
 */
#include "model/timeline/MainMagnet.h"

#include "model/timeline/TimelineState.h"

#include <cmath>

namespace tavlen::MainMagnet {

std::vector<Slot> slots(const TimelineState& state) {
    std::vector<Slot> out;
    out.reserve(state.mainClips.size());
    for (const auto& c : state.mainClips)
        out.push_back({c.id, c.timelineStart, c.timelineDuration(), c.transitionAfter, c.transitionDuration});
    return out;
}

int settle(TimelineState& after, const TimelineState& before) {
    if (!after.mainMagnet) return 0;
    if (before.mainMagnet) {
        // Compare in place: this runs after every edit and usually finds no change.
        const auto& a = after.mainClips;
        const auto& b = before.mainClips;
        bool same = a.size() == b.size();
        // These are the five values a Slot holds, compared exactly and in order; the loop stops at
        // the first difference. A value added to one belongs in the other.
        for (std::size_t i = 0; same && i < a.size(); ++i)
            same = a[i].id == b[i].id && a[i].timelineStart == b[i].timelineStart &&
                   a[i].timelineDuration() == b[i].timelineDuration() && a[i].transitionAfter == b[i].transitionAfter &&
                   a[i].transitionDuration == b[i].transitionDuration;
        if (same) return 0;
    }
    // Packing changes the clips in place, so their starts are noted first and then matched by
    // index.
    std::vector<double> old;
    old.reserve(after.mainClips.size());
    for (const auto& c : after.mainClips) old.push_back(c.timelineStart);
    after.packMainTrack();
    int moved = 0;
    for (std::size_t i = 0; i < old.size() && i < after.mainClips.size(); ++i)
        if (std::fabs(after.mainClips[i].timelineStart - old[i]) > 0.0005) ++moved;
    return moved;
}

}  // namespace tavlen::MainMagnet
