/*
 * Records the moving items with their spans and neighbours, then turns a pointer offset into the
 * offset a drag may really use. Building gathers the clips, and other selected items can be added
 * in a widened copy. Resolving reads only what the plan stores, so it can run for every pointer
 * move, but the spans are those of the timeline the plan was built from. It takes the magnet's
 * insertion if there is one, then a push into a short gap, and otherwise the nearest offset free
 * of neighbours. Snapping is applied in the first and last case and is limited again afterwards.
 */
#include "model/rules/ClipDragPlan.h"

#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <limits>

namespace tavlen {

namespace {

constexpr double gapSlack = 0.0005;  // same-track gaps and pushes
constexpr double infinity = std::numeric_limits<double>::infinity();

TimelineSpan spanOf(const EditClip& c) { return {c.timelineStart, c.timelineEnd()}; }

// Unlike std::clamp this has a defined result for reversed bounds: the upper one wins.
double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

std::optional<ClipDragPlan> ClipDragPlan::build(const platform::Uuid& dragging, const TimelineState& state,
                                                const std::unordered_set<platform::Uuid>& movingClipIDs,
                                                std::vector<double> candidates, bool magnet) {
    const EditClip* dragged = state.clip(dragging);
    if (!dragged) return std::nullopt;
    ClipDragPlan plan;
    plan.draggedID = dragged->id;
    plan.draggedSpan = spanOf(*dragged);
    // The dragged clip becomes a member only if its id is in the moving set; without it,
    // sameTrackGap finds nothing to push for.
    plan.members = clipMembers(movingClipIDs, state);
    plan.candidates = std::move(candidates);
    if (magnet) {
        Magnet m;
        for (const EditClip& c : state.mainClips)
            (movingClipIDs.contains(c.id) ? m.moving : m.rest).push_back(c);
        plan.magnet = std::move(m);
    }
    return plan;
}

std::vector<ClipDragPlan::Member> ClipDragPlan::clipMembers(const std::unordered_set<platform::Uuid>& ids,
                                                             const TimelineState& state) {
    std::vector<Member> out;
    for (const platform::Uuid& id : ids) {
        const EditClip* clip = state.clip(id);
        const std::optional<ClipLocation> where = state.location(id);
        if (!clip || !where) continue;
        std::vector<TimelineSpan> obstacles;
        // Clips that move together are not obstacles to one another, since the distance between
        // them does not change.
        for (const EditClip& other : state.clips(where->track))
            if (!ids.contains(other.id)) obstacles.push_back(spanOf(other));
        // sameTrackGap walks these from left to right and depends on this order.
        std::stable_sort(obstacles.begin(), obstacles.end(),
                         [](const TimelineSpan& a, const TimelineSpan& b) { return a.start < b.start; });
        out.push_back(Member{clip->id, spanOf(*clip), std::move(obstacles), Member::Kind::clip, std::nullopt});
    }
    return out;
}

// Added items carry no obstacles, so no neighbour holds them back, but their spans still count
// towards the group's extent and its lowest offset.
ClipDragPlan ClipDragPlan::addingSelected(const std::vector<Item>& shapes, const std::vector<Item>& texts,
                                          const std::vector<Item>& cues, const std::vector<Item>& filters) const {
    ClipDragPlan plan = *this;
    std::unordered_set<platform::Uuid> present;
    for (const Member& m : members) present.insert(m.id);
    auto add = [&](const std::vector<Item>& list, Member::Kind kind) {
        for (const Item& item : list)
            if (!present.contains(item.id)) plan.members.push_back(Member{item.id, item.span, {}, kind, std::nullopt});
    };
    add(filters, Member::Kind::filter);
    add(shapes, Member::Kind::shape);
    add(texts, Member::Kind::text);
    add(cues, Member::Kind::subtitleCue);
    return plan;
}

// The offset that brings the earliest member to 0: starts of 3 and 8 give -3. The empty case
// returns early because the search would otherwise end at minus infinity.
double ClipDragPlan::minimumDelta() const {
    if (members.empty()) return 0;
    double lowest = infinity;
    for (const Member& m : members) lowest = std::min(lowest, m.span.start);
    return -lowest;
}

TimelineSpan ClipDragPlan::groupSpan() const {
    if (members.empty()) return draggedSpan;
    TimelineSpan g{infinity, -infinity};
    for (const Member& m : members) {
        g.start = std::min(g.start, m.span.start);
        g.end = std::max(g.end, m.span.end);
    }
    return g;
}

ClipDragPlan::Allowed ClipDragPlan::allowedDelta(double d) const {
    const double m = minimumDelta();
    d = std::max(d, m);
    struct Interval {
        double lo, hi;
    };
    std::vector<Interval> intervals;
    for (const Member& member : members)
        for (const TimelineSpan& o : member.obstacles) {
            // A neighbour the member already overlaps does not hold it back.
            if (alreadyOverlaps(member.span, o)) continue;
            // The offsets at which the member would overlap this neighbour. A member at 2-4 and a
            // neighbour at 6-9 give 2 to 7, with both ends allowed because the spans then only
            // touch.
            intervals.push_back({o.start - member.span.end, o.end - member.span.start});
        }
    std::stable_sort(intervals.begin(), intervals.end(), [](const Interval& a, const Interval& b) { return a.lo < b.lo; });
    std::vector<Interval> merged;
    for (const Interval& iv : intervals) {
        // Intervals that just touch stay separate, which keeps their common edge as an allowed
        // offset: that is a clip filling a gap of exactly its own length.
        if (!merged.empty() && iv.lo < merged.back().hi - overlapSlack)
            merged.back().hi = std::max(merged.back().hi, iv.hi);
        else
            merged.push_back(iv);
    }
    if (merged.empty()) return {d, m, infinity};
    for (const Interval& iv : merged)
        if (iv.lo + overlapSlack < d && d < iv.hi - overlapSlack) {
            // Moves a blocked offset to the nearer edge, the lower one on a tie, unless that edge
            // lies below the minimum. For the interval 2 to 7, an offset of 3 becomes 2 and 5
            // becomes 7. Merged intervals do not overlap, so one move is enough.
            d = (d - iv.lo <= iv.hi - d && iv.lo >= m - overlapSlack) ? iv.lo : iv.hi;
            break;
        }
    // Finds the free stretch around the chosen offset; resolve uses it to stop a snap from jumping
    // across a neighbour.
    double lower = m, upper = infinity;
    for (const Interval& iv : merged) {
        if (lower <= iv.hi && iv.hi <= d + overlapSlack) lower = iv.hi;
        if (d - overlapSlack <= iv.lo && iv.lo < upper) upper = iv.lo;
    }
    return {d, lower, std::max(lower, upper)};
}

// Both conditions need more than the slack, so spans that touch or differ by rounding do not count
// as overlapping.
bool ClipDragPlan::alreadyOverlaps(const TimelineSpan& span, const TimelineSpan& o) {
    return o.start - span.end < -overlapSlack && o.end - span.start > overlapSlack;
}

// Neighbours ending by the span's start limit the left side and the others the right. The inner
// min and max keep a rounding-sized overlap from making the room smaller than the span itself; a
// side without neighbours stays infinite.
TimelineSpan ClipDragPlan::neighbourRoom(const TimelineSpan& span, const std::vector<TimelineSpan>& obstacles) {
    TimelineSpan room{-infinity, infinity};
    for (const TimelineSpan& o : obstacles) {
        if (alreadyOverlaps(span, o)) continue;
        if (o.end <= span.start + overlapSlack)
            room.start = std::max(room.start, std::min(o.end, span.start));
        else
            room.end = std::min(room.end, std::max(o.start, span.end));
    }
    return room;
}

std::optional<TimelineSpan> ClipDragPlan::laneRoom(const TimelineState& state, const platform::Uuid& clipID) {
    const std::optional<ClipLocation> where = state.location(clipID);
    if (!where || where->track.kind == TrackSlot::Kind::main) return std::nullopt;
    // With this clip as the only moving one, every other clip on its lane counts as a neighbour.
    const std::vector<Member> own = clipMembers({clipID}, state);
    if (own.empty()) return std::nullopt;
    return neighbourRoom(own.front().span, own.front().obstacles);
}

// Looks for a gap under x that is too short for the dragged clip. With neighbours 4-6 and 9-12,
// length 5 and x at 7, it returns the gap starting at 6 with length 3. Gaps the clip fits into,
// and the open space after the last neighbour, are left to the ordinary path.
std::optional<ClipDragPlan::Gap> ClipDragPlan::sameTrackGap(double x) const {
    const Member* dragged = nullptr;
    for (const Member& m : members) {
        if (m.id == draggedID) {
            if (!dragged) dragged = &m;
        } else if (!m.obstacles.empty()) {
            return std::nullopt;  // another moving clip has neighbours: no push
        }
    }
    if (!dragged || dragged->obstacles.empty()) return std::nullopt;
    const double length = draggedSpan.end - draggedSpan.start;
    double p = 0;
    for (const TimelineSpan& o : dragged->obstacles) {
        const double g = o.start - p;
        if (gapSlack < g && g < length - gapSlack && p <= x && x < o.start) return Gap{p, g};
        // A long neighbour may end after a later one, so the furthest end so far opens the next
        // gap.
        p = std::max(p, o.end);
    }
    return std::nullopt;
}

DragResolution ClipDragPlan::resolve(double d, double pps) const {
    const double length = draggedSpan.end - draggedSpan.start;
    const double centre = draggedSpan.start + d + length * 0.5;
    const TimelineSpan group = groupSpan();
    const double len = group.end - group.start;
    DragResolution r;

    if (magnet) {
        const double m = minimumDelta();
        // The insertion is chosen from the dragged clip's own centre before snapping, while the
        // offset below is worked out for the whole group.
        r.mainInsertion = TimelineSnap::mainInsertion(centre, magnet->rest, magnet->moving);
        const double lowest = group.start + m;
        const double start = std::max(lowest, group.start + std::max(d, m));
        const double snapped = start + TimelineSnap::spanSnapOffset(start, start + len, candidates, pps);
        // A snap can pull the group to the left of its lowest start, so the limit is applied a
        // second time.
        const double landed = std::max(lowest, snapped);
        r.delta = landed - group.start;
        r.guides = TimelineSnap::alignmentGuides(candidates, landed, len, pps);
        return r;
    }

    if (const std::optional<Gap> gap = sameTrackGap(centre)) {
        const double delta = gap->start - draggedSpan.start;
        // Entering the gap may ask for an offset that takes another member below 0; the drag then
        // falls through to the ordinary path.
        if (delta >= minimumDelta() - gapSlack) {
            r.delta = delta;
            r.guides = TimelineSnap::alignmentGuides(candidates, gap->start, length, pps);
            // Later clips move by what the gap lacks: a 5 s clip in a 3 s gap pushes them by 2 s.
            r.sameTrackPush = SameTrackPush{gap->start, length - gap->length};
            return r;
        }
    }

    const Allowed allowed = allowedDelta(d);
    const double lowest = group.start + allowed.lower;
    const double highest = std::max(lowest, group.start + allowed.upper);
    const double start = clamp(group.start + allowed.delta, lowest, highest);
    const double snapped = start + TimelineSnap::spanSnapOffset(start, start + len, candidates, pps);
    // Clamped again after the snap, so that a guide beyond a neighbour cannot pull the group into
    // it.
    const double landed = clamp(snapped, lowest, highest);
    r.delta = landed - group.start;
    r.guides = TimelineSnap::alignmentGuides(candidates, landed, len, pps);
    return r;
}

}  // namespace tavlen
