/*
 * Writes a resolved drag into the timeline state in steps that build on one another. Members take
 * their shifted starts first, then the dragged clip either goes to its target row or the
 * same-track push and main insertion are applied. Packing follows, and only then do the followers
 * settle, because they measure how far the dragged clip finally moved. Sorting comes last, since
 * the earlier steps change starts.
 */
#include "model/rules/ClipDragApply.h"

#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace tavlen {

namespace {

bool byStart(const EditClip& a, const EditClip& b) { return a.timelineStart < b.timelineStart; }

// The moving main-track clips leave the track in their order and come back as one block at
// the insertion index among the clips that stay.
void insertMainMembers(TimelineState& state, const std::unordered_set<platform::Uuid>& members, std::int64_t index) {
    std::vector<EditClip> moving, rest;
    for (const EditClip& c : state.mainClips) (members.contains(c.id) ? moving : rest).push_back(c);
    if (moving.empty()) return;
    // The index counts only the clips that stay: in A B C D with B moving, index 2 gives A C B D.
    // A negative index goes to the front and one too large to the end.
    const std::size_t at = std::min(static_cast<std::size_t>(std::max<std::int64_t>(index, 0)), rest.size());
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), moving.begin(), moving.end());
    // Only the order changes: keep the list when it already has it.
    bool same = true;
    // Both lists hold the same clips at this point, so their sizes match and one index serves
    // both.
    for (std::size_t i = 0; i < rest.size() && same; ++i) same = rest[i].id == state.mainClips[i].id;
    if (!same) state.mainClips.assign(rest);
}

void pushTrack(TimelineState& state, const ClipDragPlan& plan, const SameTrackPush& push) {
    const std::optional<ClipLocation> where = state.location(plan.draggedID);
    if (!where) return;
    std::unordered_set<platform::Uuid> members;
    // Members are left out of the push because they already stand at their shifted starts; pushing
    // them too would move them twice.
    for (const ClipDragPlan::Member& m : plan.members) members.insert(m.id);
    for (const EditClip& c : state.clips(where->track))
        if (!members.contains(c.id) && c.timelineStart >= push.at - ClipDragLanding::startTolerance)
            if (EditClip* moved = state.editableClip(c.id)) moved->timelineStart += push.amount;
}

}  // namespace

void sortByTimelineStart(SharedList<EditClip>& clips) { clips.stableSort(byStart); }

void sortByTimelineStart(std::vector<EditClip>& clips) {
    if (std::is_sorted(clips.begin(), clips.end(), byStart)) return;
    std::stable_sort(clips.begin(), clips.end(), byStart);
}

void applyClipDrag(TimelineState& state, const ClipDragPlan& plan, const DragResolution& resolution,
                   const std::optional<TrackDropTarget>& target, bool magnet) {
    const double d = resolution.delta;
    // Leaves before the first write, so an offset that is NaN or infinite changes nothing.
    if (!std::isfinite(d)) return;
    // Has to run before the landing, which reads the dragged clip's shifted start as its wanted
    // position.
    ClipDragLanding::moveMembers(state, plan.members, d);
    if (target) {
        // The last argument keeps the group's earliest member from passing 0: with the dragged
        // clip at 8 and the earliest member at 3, the clip may not land before 5.
        ClipDragLanding::moveDraggedClip(state, plan, *target, magnet, plan.draggedSpan.start + plan.minimumDelta());
    } else {
        if (resolution.sameTrackPush) pushTrack(state, plan, *resolution.sameTrackPush);
        if (resolution.mainInsertion) {
            std::unordered_set<platform::Uuid> clips;
            for (const ClipDragPlan::Member& m : plan.members)
                if (m.kind == ClipDragPlan::Member::Kind::clip) clips.insert(m.id);
            insertMainMembers(state, clips, resolution.mainInsertion->index);
        }
    }
    // Packing changes main-track starts, so it must precede the followers, which copy those
    // shifts.
    if (magnet) state.packMainTrack();
    ClipDragLanding::settleDragFollowers(state, plan, magnet);
    sortByTimelineStart(state.mainClips);
    // Lanes keep their clips in time order too.
    for (auto* lanes : {&state.overlayTracks, &state.audioTracks})
        for (std::size_t i = 0; i < lanes->size(); ++i)
            if (!std::is_sorted((*lanes)[i].clips.begin(), (*lanes)[i].clips.end(), byStart))
                lanes->edit(i).clips.stableSort(byStart);
}

void applyClipDrag(TimelineState& state, const ClipDragPlan& plan, const DragResolution& resolution, bool magnet) {
    applyClipDrag(state, plan, resolution, std::nullopt, magnet);
}

}  // namespace tavlen
