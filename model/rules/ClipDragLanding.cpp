// Where a dragged clip lands on another row: members moving, the clip taken to its target,
// the collision rule that keeps it off the target's clips, the followers settling, and the
// preview span the drag overlay draws while the pointer moves.
#include "model/rules/ClipDragApply.h"

#include "model/edits/LookEdits.h"
#include "model/rules/TimelineCues.h"
#include "model/rules/TimelineSnap.h"
#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace tavlen::ClipDragLanding {

namespace {

using Kind = ClipDragPlan::Member::Kind;

SharedList<EditLane>& lanesOf(TimelineState& state, bool audio) { return audio ? state.audioTracks : state.overlayTracks; }

// Erases by index, so the location must be looked up in the state as it stands now. A lane left
// empty stays in the list, which keeps the lane indices of a drop target valid until the landing
// is done.
void removeClip(TimelineState& state, const ClipLocation& at) {
    switch (at.track.kind) {
    case TrackSlot::Kind::main: state.mainClips.erase(at.clipIndex); break;
    case TrackSlot::Kind::overlay: state.overlayTracks.edit(at.track.index).clips.erase(at.clipIndex); break;
    case TrackSlot::Kind::audio: state.audioTracks.edit(at.track.index).clips.erase(at.clipIndex); break;
    }
}

EditLane laneWith(EditClip clip) {
    EditLane lane;
    lane.clips.push_back(std::move(clip));
    return lane;
}

// An index that names no lane is not an error: the clip gets a new lane at the end of the list.
void addToLane(TimelineState& state, bool audio, std::int64_t index, EditClip clip) {
    SharedList<EditLane>& lanes = lanesOf(state, audio);
    if (index >= 0 && static_cast<std::size_t>(index) < lanes.size()) {
        EditLane& lane = lanes.edit(static_cast<std::size_t>(index));
        lane.clips.push_back(std::move(clip));
        sortByTimelineStart(lane.clips);
    } else {
        lanes.push_back(laneWith(std::move(clip)));
    }
}

// Leaves out the clip being placed, which already stands in the row and would otherwise block
// itself.
std::vector<TimelineSpan> spansOf(const std::vector<EditClip>& clips, const platform::Uuid& leaving) {
    std::vector<TimelineSpan> out;
    for (const EditClip& c : clips)
        if (c.id != leaving) out.push_back({c.timelineStart, c.timelineEnd()});
    return out;
}

}  // namespace

// Starts are computed from the planned spans and not from the current ones, so a later call
// replaces an earlier one instead of adding to it. A member planned at 4 and moved by 3 stands at
// 7; a second call with 5 puts it at 9, not 12. The drop relies on this when it settles the
// followers.
void moveMembers(TimelineState& state, const std::vector<ClipDragPlan::Member>& members, double delta) {
    std::unordered_map<platform::Uuid, double> cues;
    for (const ClipDragPlan::Member& m : members) {
        const double h = std::max(m.span.start + delta, 0.0);
        switch (m.kind) {
        case Kind::clip:
            if (EditClip* c = state.editableClip(m.id)) c->timelineStart = h;
            break;
        case Kind::shape:
            for (ShapeAnnotation& s : state.shapes)
                if (s.id == m.id) {
                    s.timelineStart = h;
                    if (keepsSquareAspect(s.kind)) s.height = s.width;
                }
            break;
        case Kind::text:
            for (TextOverlay& t : state.textOverlays)
                if (t.id == m.id) {
                    t.timelineStart = h;
                    t.normalize();
                }
            break;
        // Cue starts are gathered here and written in one call after the loop, so no cue is moved
        // while others still wait for their place.
        case Kind::subtitleCue: cues[m.id] = h; break;
        case Kind::filter:
            LookEdits::setFilterStart(state, m.id, h);
            break;
        }
    }
    // Cues move whole, words and all, each keeping its length.
    if (!cues.empty()) TimelineCues::setCueStarts(state, cues, false);
}

// With obstacles 2-5, 4-7 and 10-12, length 2 and a wanted start of 6, the first two form one run,
// 2-7. The gaps then offer 0 at a distance of 6, 7 at a distance of 1 and 12 at a distance of 6,
// so the clip starts at 7.
double freeStart(std::vector<TimelineSpan> obstacles, double length, double desired, double minimum) {
    const double m = std::max(minimum, 0.0);
    const double r = std::max(desired, m);
    const double o = std::max(length, 0.0);
    // Empty, reversed and NaN spans block nothing. Removing them also keeps NaN out of the sort,
    // whose comparison needs a consistent order.
    std::erase_if(obstacles, [](const TimelineSpan& s) { return !(s.start < s.end); });
    std::stable_sort(obstacles.begin(), obstacles.end(),
                     [](const TimelineSpan& a, const TimelineSpan& b) { return a.start < b.start; });
    // The lane's free gaps lie between runs of obstacles that overlap one another; in each
    // gap the clip may start anywhere from its opening (not before the minimum) to its close
    // less the clip's length. The start nearest the wanted one wins, the later on a tie, so a
    // clip wanted with its centre past an obstacle's centre goes after it. The gap after the
    // last obstacle never closes, so there is always an answer.
    double best = r;
    // Infinity lets the first gap that fits win whatever its distance.
    double bestDistance = std::numeric_limits<double>::infinity();
    double opening = m;
    auto consider = [&](double lo, double hi) {
        // Also protects the clamp below, which is undefined when its bounds are reversed.
        if (hi < lo) return;  // too short for the clip
        const double c = std::clamp(r, lo, hi);
        const double distance = std::abs(c - r);
        // Gaps are visited from left to right, so accepting an equal distance is what makes the
        // later start win. For obstacle 4-8, length 2 and a wanted start of 5, both 2 and 8 are 3
        // away, and 8 is taken.
        if (distance <= bestDistance) {
            best = c;
            bestDistance = distance;
        }
    };
    for (std::size_t i = 0; i < obstacles.size();) {
        double runEnd = obstacles[i].end;
        const double runStart = obstacles[i].start;
        // The comparison is strict, so obstacles that merely touch form separate runs; the gap
        // between them has no width and is too short for a clip with any length.
        for (++i; i < obstacles.size() && obstacles[i].start < runEnd; ++i) runEnd = std::max(runEnd, obstacles[i].end);
        consider(opening, runStart - o);
        // A run may end before the minimum or before an earlier opening, so the opening only ever
        // moves right.
        opening = std::max(opening, runEnd);
    }
    consider(opening, std::numeric_limits<double>::infinity());
    return best;
}

// Takes its obstacles from the row the clip stands on now, so the clip must already be in its
// target row when this is called.
double freeStart(const TimelineState& state, const platform::Uuid& clipID, double desired, double minimum) {
    const EditClip* clip = state.clip(clipID);
    const std::optional<ClipLocation> where = state.location(clipID);
    // Without a clip there is no row to search, so only the lower limits are applied.
    if (!clip || !where) return std::max(desired, std::max(minimum, 0.0));
    return freeStart(spansOf(state.clips(where->track), clipID), clip->timelineDuration(), desired, minimum);
}

void moveDraggedClip(TimelineState& state, const ClipDragPlan& plan, const TrackDropTarget& target, bool magnet,
                     double minimumStart) {
    const EditClip* found = state.clip(plan.draggedID);
    const std::optional<ClipLocation> where = state.location(plan.draggedID);
    if (!found || !where) return;
    // The copy must be made before the removal, since the pointer leads into the state's own list.
    EditClip moved = *found;
    removeClip(state, *where);
    const double s = std::max(moved.timelineStart, 0.0);
    moved.timelineStart = s;
    // The clip leaves its neighbours behind, so a transition into the next clip is not carried to
    // the new row.
    moved.transitionAfter = ClipTransition::none;
    bool place = true;
    using TK = TrackDropTarget::Kind;
    switch (target.kind) {
    case TK::overlay: addToLane(state, false, target.index, std::move(moved)); break;
    case TK::audio: addToLane(state, true, target.index, std::move(moved)); break;
    case TK::insertOverlay:
    case TK::insertAudio: {
        SharedList<EditLane>& lanes = lanesOf(state, target.kind == TK::insertAudio);
        // An index equal to the lane count is allowed and inserts after the last lane.
        const auto at = static_cast<std::size_t>(std::clamp<std::int64_t>(target.index, 0, std::ssize(lanes)));
        lanes.insert(at, laneWith(std::move(moved)));
        break;
    }
    case TK::newOverlayTop: state.overlayTracks.push_back(laneWith(std::move(moved))); break;
    case TK::newAudioBottom: state.audioTracks.push_back(laneWith(std::move(moved))); break;
    case TK::main:
        if (magnet) {
            // Read after the removal, so a clip that came from the main track is not among its own
            // neighbours and the insertion index fits the list as it now is.
            const std::vector<EditClip> rest(state.mainClips.begin(), state.mainClips.end());
            const TimelineSnap::MainInsertion at =
                TimelineSnap::mainInsertion(s + moved.timelineDuration() / 2, rest, {moved});
            const auto index = std::min(static_cast<std::size_t>(std::max<std::int64_t>(at.index, 0)), rest.size());
            state.mainClips.insert(index, std::move(moved));
            place = false;  // the magnet packs it into place
        } else {
            state.mainClips.push_back(std::move(moved));
        }
        break;
    }
    if (place) {
        // Runs after the clip has joined its new row, because the search finds the row through the
        // clip's id.
        const double start = freeStart(state, plan.draggedID, s, minimumStart);
        if (EditClip* c = state.editableClip(plan.draggedID)) c->timelineStart = start;
    }
    sortByTimelineStart(state.mainClips);
    // Kept for last: target.index counts lanes including the one the clip may just have emptied,
    // and removing that lane earlier would shift the index.
    state.removeEmptyLanes();
}

void settleDragFollowers(TimelineState& state, const ClipDragPlan& plan, bool magnet) {
    const EditClip* dragged = state.clip(plan.draggedID);
    if (!dragged) return;
    // The final shift can differ from the drag's offset, since the collision rule or the packing
    // may have moved the clip again. Planned at 4 and landed at 9, it gives 5.
    const double p = dragged->timelineStart - plan.draggedSpan.start;
    if (!magnet) {
        // The dragged clip may be among the members; its planned start plus this shift is where it
        // already stands, so it stays put.
        moveMembers(state, plan.members, p);
        return;
    }
    std::unordered_set<platform::Uuid> mainIDs;
    // Read from the state after the drop, so a clip that has just entered or left the main track
    // is judged by its new row.
    for (const EditClip& c : state.mainClips) mainIDs.insert(c.id);
    std::unordered_map<platform::Uuid, double> hostShift, follow;
    for (const ClipDragPlan::Member& m : plan.members) {
        if (!mainIDs.contains(m.id)) continue;
        const EditClip* c = state.clip(m.id);
        if (!c) continue;
        // Each main-track member gets its own shift, because insertion and packing can move two
        // clips by different amounts.
        const double k = c->timelineStart - m.span.start;
        hostShift[m.id] = k;
        // Linked clips off the main track take their partner's shift. Only those that are also
        // members are moved, as the last loop walks the members alone.
        for (const platform::Uuid& partner : state.linkedClipIDs(m.id))
            if (!mainIDs.contains(partner)) follow[partner] = k;
    }
    // Runs after the links and overwrites them, so a member with a host on the main track follows
    // that host.
    for (const ClipDragPlan::Member& m : plan.members)
        if (!mainIDs.contains(m.id) && m.host)
            if (auto it = hostShift.find(*m.host); it != hostShift.end()) follow[m.id] = it->second;
    std::vector<ClipDragPlan::Member> together;
    for (const ClipDragPlan::Member& m : plan.members) {
        if (mainIDs.contains(m.id)) continue;  // the insertion and the packing placed them
        if (auto it = follow.find(m.id); it != follow.end()) moveMembers(state, {m}, it->second);
        else together.push_back(m);
    }
    // Members with neither a moved host nor a moved partner keep their distance to the dragged
    // clip.
    moveMembers(state, together, p);
}

// Works out the landing from the planned spans without touching the state, so it can be called
// again for each new offset. The start is floored at 0 just as the member move floors it.
TimelineSpan targetSpan(const TimelineState& state, const ClipDragPlan& plan, const TrackDropTarget& target,
                        bool magnet, double delta) {
    const double v = plan.draggedSpan.start;
    const double w = plan.draggedSpan.end - v;
    const double start0 = std::max(v + delta, 0.0);
    std::vector<EditClip> obstacles;
    using TK = TrackDropTarget::Kind;
    switch (target.kind) {
    case TK::overlay:
    case TK::audio: {
        const SharedList<EditLane>& lanes = target.kind == TK::audio ? state.audioTracks : state.overlayTracks;
        // An index that names no lane leaves the obstacles empty, matching the drop, which would
        // open a new lane for the clip.
        if (target.index >= 0 && static_cast<std::size_t>(target.index) < lanes.size()) {
            const SharedList<EditClip>& clips = lanes[static_cast<std::size_t>(target.index)].clips;
            obstacles.assign(clips.begin(), clips.end());
        }
        break;
    }
    case TK::main:
        if (magnet) {
            const EditClip* dragged = state.clip(plan.draggedID);
            // With the dragged clip gone there is nothing to insert, so the planned span is
            // returned with its shift.
            if (!dragged) return {start0, start0 + w};
            std::unordered_set<platform::Uuid> members;
            for (const ClipDragPlan::Member& m : plan.members) members.insert(m.id);
            std::vector<EditClip> rest;
            for (const EditClip& c : state.mainClips)
                if (!members.contains(c.id)) rest.push_back(c);
            EditClip moved = *dragged;
            moved.timelineStart = start0;
            const TimelineSnap::MainInsertion at = TimelineSnap::mainInsertion(start0 + w / 2, rest, {moved});
            return {at.time, at.time + at.duration};
        }
        obstacles.assign(state.mainClips.begin(), state.mainClips.end());
        break;
    // The remaining targets open a lane of their own, so there is nothing to collide with.
    default: break;
    }
    std::unordered_map<platform::Uuid, double> memberStart;
    for (const ClipDragPlan::Member& m : plan.members) memberStart[m.id] = m.span.start;
    std::vector<TimelineSpan> spans;
    for (const EditClip& c : obstacles) {
        // The dragged clip may still stand on the row it is aimed at, and must not block itself.
        if (c.id == plan.draggedID) continue;
        // A member moves with the drag: it stands where the drop's member move puts it.
        const auto member = memberStart.find(c.id);
        const double start = member != memberStart.end() ? std::max(member->second + delta, 0.0) : c.timelineStart;
        spans.push_back({start, start + c.timelineDuration()});
    }
    // The same lower limit the drop passes to its landing, so the preview does not show a start
    // the drop would refuse.
    const double minimum = std::max(v + plan.minimumDelta(), 0.0);
    const double f = freeStart(std::move(spans), w, start0, minimum);
    return {f, f + w};
}

}  // namespace tavlen::ClipDragLanding
