/*
 * Keeps items attached to main-track clips in place over the same picture after an edit.
 * `reconcile` compares the states before and after, turns clips into pieces that map timeline time
 * to source time, and asks `follow` how far the picture under each unchanged item has shifted. The
 * outcomes are gathered in a Plan while the current state is still untouched, then applied
 * together, after which overlaps are repaired. A second cue pass for lane clips runs last, on the
 * state the first pass left.
 */
#include "model/rules/TimelineLinkage.h"

#include "model/rules/TimelineCues.h"
#include "model/rules/TimelineRowsAndLayers.h"

#include <algorithm>
#include <cmath>

namespace tavlen::TimelineLinkage {

namespace {
constexpr double eps = kTolerance;

// Index of a list by id; the first of equal ids wins.
template <typename T>
std::unordered_map<platform::Uuid, const T*, IdHash> indexByID(const std::vector<T>& items) {
    // The index points into `items`, so the list must not be resized or destroyed while the index
    // is in use.
    std::unordered_map<platform::Uuid, const T*, IdHash> index;
    index.reserve(items.size());
    for (const auto& item : items) index.emplace(item.id, &item);
    return index;
}

template <typename Fn>
void forEachLaneClip(const TimelineState& s, Fn&& fn) {
    for (const auto& lane : s.overlayTracks)
        for (const auto& c : lane.clips) fn(c);
    for (const auto& lane : s.audioTracks)
        for (const auto& c : lane.clips) fn(c);
}

template <typename Fn>
void forEachClip(const TimelineState& s, Fn&& fn) {
    for (const auto& c : s.mainClips) fn(c);
    forEachLaneClip(s, fn);
}

// A look that differs in one of these fields counts as changed by the edit, so planItems leaves it
// alone.
bool sameLook(const FilterClip& a, const FilterClip& b) {
    return a.id == b.id && a.preset == b.preset && a.strength == b.strength && a.timelineStart == b.timelineStart &&
           a.duration == b.duration && a.layer == b.layer && a.isHidden == b.isHidden && a.markers == b.markers;
}

// Records the follow outcome of one unchanged item.
void decide(Plan::Kind& kind, const platform::Uuid& id, double start, double end, bool deleting,
            const PieceSets& sets) {
    const FollowOutcome o = follow(start, end, deleting, sets);
    // A shift never takes an item before zero: a start of 1 with a delta of -2.5 is recorded as 0.
    // Staying records nothing.
    if (o.kind == FollowOutcome::Kind::move)
        kind.addMove(id, std::max(0.0, start + o.delta));
    else if (o.kind == FollowOutcome::Kind::remove)
        kind.deletes.insert(id);
}

// Items of one list that are unchanged since `previous` follow their picture.
template <typename T, typename Same>
void planItems(const std::vector<T>& previous, const std::vector<T>& current, Plan::Kind& kind, bool deleting,
               const PieceSets& sets, Same same) {
    const auto before = indexByID(previous);
    for (const auto& item : current) {
        auto it = before.find(item.id);
        // New items, and items the edit itself changed, keep the place the edit gave them.
        if (it == before.end() || !same(*it->second, item)) continue;
        decide(kind, item.id, item.timelineStart, item.timelineStart + item.duration, deleting, sets);
    }
}

// Ids of items whose start the edit itself changed.
template <typename T>
void movedByEdit(const std::vector<T>& previous, const std::vector<T>& current,
                 std::unordered_set<platform::Uuid>& out) {
    const auto before = indexByID(previous);
    for (const auto& item : current) {
        auto it = before.find(item.id);
        // Starts are compared exactly, without the tolerance, so even a tiny move by the edit has
        // its overlaps checked.
        if (it != before.end() && it->second->timelineStart != item.timelineStart) out.insert(item.id);
    }
}

void addTo(TimelineEditReport& r, const Plan::CueKind& lane) {
    r.moved += static_cast<int>(lane.timings.size());
    r.deleted += static_cast<int>(lane.deletes.size());
    // This plan holds only cues, so its deletions count both as deleted items and as deleted cues.
    r.deletedCues += static_cast<int>(lane.deletes.size());
    r.shortened.insert(lane.shortened.begin(), lane.shortened.end());
    r.left.insert(lane.left.begin(), lane.left.end());
}
}  // namespace

Piece Piece::of(const EditClip& clip) {
    Piece p;
    p.id = clip.id;
    p.start = clip.timelineStart;
    p.speed = clip.effectiveSpeed();
    // A clip with 10 seconds of source at speed 2 that starts at 4 ends at 9.
    p.end = clip.timelineStart + clip.sourceDuration / p.speed;
    p.sourceStart = clip.sourceStart;
    // The key is a view into the clip's own string, so the clip must outlive the piece.
    p.asset = {clip.stillImageURL ? std::string_view(*clip.stillImageURL) : std::string_view(clip.sourceURL.get()),
               clip.isAudioOnly};
    return p;
}

Piece Piece::keepingAssetOf(const Piece& previous) const {
    Piece p = *this;
    p.asset = previous.asset;
    // The source start is taken over too, so that `follow` finds the old source range again and
    // sees no shift from the new file's offset.
    p.sourceStart = previous.sourceStart;
    return p;
}

PieceList::PieceList(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {
    for (std::size_t i = 1; i < pieces_.size() && ordered_; ++i)
        ordered_ = pieces_[i - 1].start <= pieces_[i].start && pieces_[i - 1].end <= pieces_[i].end;
    // Infinite times can pass the order test above, and a single piece is never compared; either
    // would upset the binary search, so such lists use the full scan.
    for (const auto& p : pieces_)
        if (!std::isfinite(p.start) || !std::isfinite(p.end)) ordered_ = false;
}

void PieceList::overlapping(double a, double b, std::vector<const Piece*>& out) const {
    out.clear();
    if (!ordered_) {
        for (const auto& p : pieces_)
            if (p.start < b - eps && a < p.end - eps) out.push_back(&p);
        return;
    }
    // Ends are sorted: skip every piece that ends too early, then walk while starts fit.
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), a,
                               [](double t, const Piece& p) { return t < p.end - eps; });
    for (; it != pieces_.end() && it->start < b - eps; ++it)
        if (a < it->end - eps) out.push_back(&*it);
}

// Covers main clips only, so `reconcile` skips the main-track pass when an edit touched nothing
// but lanes.
std::vector<Signature> signatures(const TimelineState& state) {
    std::vector<Signature> out;
    out.reserve(state.mainClips.size());
    for (const auto& c : state.mainClips) out.push_back({c.id, c.timelineStart, c.sourceStart, c.sourceDuration, c.speed});
    return out;
}

PieceSets pieces(const TimelineState& previous, const TimelineState& current) {
    PieceSets sets;
    std::vector<Piece> oldMain;
    oldMain.reserve(previous.mainClips.size());
    for (const auto& c : previous.mainClips) oldMain.push_back(Piece::of(c));
    sets.oldMain = PieceList(std::move(oldMain));

    std::unordered_map<platform::Uuid, const EditClip*, IdHash> before;
    before.reserve(previous.mainClips.size() * 2);
    // Lane clips are indexed as well, so a clip that moved from a lane to the main track is known
    // by its id and not taken as added.
    forEachClip(previous, [&](const EditClip& c) { before.emplace(c.id, &c); });
    sets.currentByID.reserve(before.size() + 16);
    forEachClip(current, [&](const EditClip& c) {
        Piece p = Piece::of(c);
        auto it = before.find(c.id);
        if (it != before.end()) {
            const Piece old = Piece::of(*it->second);
            // A replaced file keeps the old asset key; otherwise the same clip would seem to show
            // another picture.
            if (!(old.asset == p.asset)) p = p.keepingAssetOf(old);
        }
        // Lane clips are included, so items can follow a main clip that the edit moved to another
        // track.
        sets.currentByID.emplace(c.id, std::move(p));
    });
    for (const auto& c : current.mainClips)
        if (!before.count(c.id)) sets.addedMain.push_back(Piece::of(c));
    return sets;
}

// Takes the parts of the old main pieces under the item, finds where the same source times now
// play, and returns the shift between old and new timeline time. Spans no longer than the
// tolerance, and items over no old piece, stay.
FollowOutcome follow(double S, double E, bool deleting, const PieceSets& sets) {
    if (!(E - S > eps)) return FollowOutcome::stay();
    // Reused between calls to save allocations; `overlapping` clears it first, so pointers left
    // from an earlier call are never read.
    thread_local std::vector<const Piece*> under;
    sets.oldMain.overlapping(S, E, under);
    if (under.empty()) return FollowOutcome::stay();

    const bool insideOne = std::any_of(under.begin(), under.end(), [&](const Piece* p) {
        return p->start <= S + eps && E <= p->end + eps;
    });

    struct Shift {
        double oldTime, delta;
    };
    std::vector<Shift> shifts;
    for (const Piece* p : under) {
        const double a = std::max(p->start, S), b = std::min(p->end, E);
        // The source range under the item: for a piece at 10 with source start 2 and speed 2, an
        // item from 12 to 13 covers source 6 to 8.
        const double ks = p->sourceStart + (a - p->start) * p->speed;
        const double ke = p->sourceStart + (b - p->start) * p->speed;
        auto tryPiece = [&](const Piece& c) {
            const double cs = c.sourceStart, ce = c.sourceStart + (c.end - c.start) * c.speed;
            // The first source time both pieces show. Continuing the example, if the clip now
            // starts at 20 with source start 4, then 6 was shown at 12 and is now shown at 21, a
            // shift of 9.
            const double m = std::max(ks, cs);
            // An overlap within the tolerance is no match, so a clip trimmed past this part no
            // longer holds the item.
            if (!(std::min(ke, ce) - m > eps)) return false;
            const double oldTime = p->start + (m - p->sourceStart) / p->speed;
            shifts.push_back({oldTime, c.start + (m - cs) / c.speed - oldTime});
            return true;
        };
        auto same = sets.currentByID.find(p->id);
        // The clip with the same id has first claim; added clips of the same asset are tried only
        // when it is gone or no longer shows this part.
        if (same != sets.currentByID.end() && tryPiece(same->second)) continue;
        for (const Piece& n : sets.addedMain)
            if (n.asset == p->asset) tryPiece(n);
    }
    if (shifts.empty()) return deleting ? FollowOutcome::remove() : FollowOutcome::stay();
    // Sorting by old time makes the earliest picture still present decide the shift, whatever
    // order the added clips came in.
    std::stable_sort(shifts.begin(), shifts.end(), [](const Shift& x, const Shift& y) { return x.oldTime < y.oldTime; });
    const double d = shifts.front().delta;
    // An item across several clips moves only if they all shifted alike. With an item from 4 to 6
    // over a cut at 5, inserting one second at the cut gives shifts of 0 and 1, so it stays.
    if (!insideOne)
        for (const auto& s : shifts)
            if (std::fabs(s.delta - d) > eps) return FollowOutcome::stay();
    if (std::fabs(d) <= eps) return FollowOutcome::stay();
    return FollowOutcome::move(d);
}

TimelineEditReport Plan::report() const {
    TimelineEditReport r;
    r.moved = static_cast<int>(clips.moves.size() + shapes.moves.size() + texts.moves.size() + filters.moves.size() +
                               cues.timings.size());
    // Deleted cues are part of this total and are also reported on their own below.
    r.deleted = static_cast<int>(clips.deletes.size() + shapes.deletes.size() + texts.deletes.size() +
                                 filters.deletes.size() + cues.deletes.size());
    r.shortened = cues.shortened;
    r.left = cues.left;
    r.deletedCues = static_cast<int>(cues.deletes.size());
    return r;
}

TimelineEditReport reconcile(const TimelineState& previous, TimelineState& current, bool deleting) {
    TimelineEditReport report;
    // Without a change to the main clips there is nothing to follow, and only the lane cue pass
    // below runs.
    if (signatures(previous) != signatures(current)) {
        const PieceSets sets = pieces(previous, current);
        Plan plan;

        std::unordered_map<platform::Uuid, const EditClip*, IdHash> beforeLane;
        forEachLaneClip(previous, [&](const EditClip& c) { beforeLane.emplace(c.id, &c); });
        forEachLaneClip(current, [&](const EditClip& c) {
            auto it = beforeLane.find(c.id);
            // A lane clip the edit altered in any compared way is not moved again.
            if (it == beforeLane.end() || !(*it->second == c)) return;
            decide(plan.clips, c.id, c.timelineStart, c.timelineEnd(), deleting, sets);
        });
        planItems(previous.shapes, current.shapes, plan.shapes, deleting, sets,
                  [](const ShapeAnnotation& a, const ShapeAnnotation& b) { return a == b; });
        planItems(previous.textOverlays, current.textOverlays, plan.texts, deleting, sets,
                  [](const TextOverlay& a, const TextOverlay& b) { return a == b; });
        planItems(previous.filters, current.filters, plan.filters, deleting, sets, sameLook);
        plan.cues = mainTrackCuePlan(previous, current, sets, deleting);

        // Collected before `apply`, while a changed start can still only come from the edit
        // itself; the planned moves are added afterwards.
        std::unordered_set<platform::Uuid> movedClips, movedTexts, movedLooks;
        forEachLaneClip(current, [&](const EditClip& c) {
            auto it = beforeLane.find(c.id);
            if (it != beforeLane.end() && it->second->timelineStart != c.timelineStart) movedClips.insert(c.id);
        });
        movedByEdit(previous.textOverlays, current.textOverlays, movedTexts);
        movedByEdit(previous.filters, current.filters, movedLooks);

        apply(plan, current);
        for (const auto& [id, start] : plan.clips.moves) movedClips.insert(id);
        // Both the edit's moves and the followed ones can cause overlaps. Empty lanes are removed
        // only after the overlay and audio lanes have been resolved.
        if (!movedClips.empty()) {
            resolveLaneOverlaps(movedClips, false, current);
            resolveLaneOverlaps(movedClips, true, current);
            current.removeEmptyLanes();
        }
        for (const auto& [id, start] : plan.texts.moves) movedTexts.insert(id);
        if (!movedTexts.empty()) resolveTextOverlaps(movedTexts, current);
        for (const auto& [id, start] : plan.filters.moves) movedLooks.insert(id);
        if (!movedLooks.empty()) resolveFilterOverlaps(movedLooks, current);
        // Moves change starts, so the clips in each lane are put back in order once the overlaps
        // are settled.
        TimelineRowsAndLayers::sortLaneClips(current);
        report = plan.report();
    }

    // Planned only now, so that it sees lane clips where the main-track pass put them.
    const Plan::CueKind lane = laneCuePlan(previous, current, deleting);
    if (!lane.timings.empty() || !lane.deletes.empty()) TimelineCues::applyCueEdits(current, lane.timings, lane.deletes);
    // Added even when no cue was edited, since the plan may still list cues as shortened or left.
    addTo(report, lane);
    return report;
}

}  // namespace tavlen::TimelineLinkage
