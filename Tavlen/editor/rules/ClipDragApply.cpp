#include "Tavlen/editor/rules/ClipDragApply.h"

#include "Tavlen/editor/rules/TimelineCues.h"
#include "Tavlen/editor/timeline/TimelineState.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tavlen {

namespace {

constexpr double kPushSlack = 0.0005;

template <class T>
void shiftItems(std::vector<T>& items, const std::unordered_set<platform::Uuid>& ids, double by) {
    for (T& item : items)
        if (ids.contains(item.id)) item.timelineStart = std::max(0.0, item.timelineStart + by);
}

// The moving main-track clips go in at the insertion index among the staying ones; the
// list keeps its shared elements, only their order changes.
void reorderMain(TimelineState& state, const ClipDragPlan::Magnet& magnet, std::int64_t index) {
    std::unordered_set<platform::Uuid> moving;
    for (const EditClip& c : magnet.moving) moving.insert(c.id);
    // Staying clips rank 0, 1, 2 …; the moving ones sit just before the staying clip at
    // the insertion index, in their own order.
    std::unordered_map<platform::Uuid, double> rank;
    double rest = 0, inserted = 0;
    const double before = static_cast<double>(std::max<std::int64_t>(index, 0)) - 0.5;
    for (const EditClip& c : state.mainClips)
        rank[c.id] = moving.contains(c.id) ? before + 1e-6 * inserted++ : rest++;
    state.mainClips.stableSort([&](const EditClip& a, const EditClip& b) { return rank[a.id] < rank[b.id]; });
}

}  // namespace

void applyClipDrag(TimelineState& state, const ClipDragPlan& plan, const DragResolution& resolution, bool magnet) {
    const double d = resolution.delta;
    if (!std::isfinite(d)) return;
    std::unordered_set<platform::Uuid> clips, shapes, texts, filters;
    std::unordered_map<platform::Uuid, double> cues;
    for (const ClipDragPlan::Member& m : plan.members) switch (m.kind) {
        case ClipDragPlan::Member::Kind::clip: clips.insert(m.id); break;
        case ClipDragPlan::Member::Kind::shape: shapes.insert(m.id); break;
        case ClipDragPlan::Member::Kind::text: texts.insert(m.id); break;
        case ClipDragPlan::Member::Kind::filter: filters.insert(m.id); break;
        case ClipDragPlan::Member::Kind::subtitleCue: cues[m.id] = m.span.start + d; break;
        }

    if (magnet && plan.magnet && resolution.mainInsertion && !plan.magnet->moving.empty())
        reorderMain(state, *plan.magnet, resolution.mainInsertion->index);

    if (resolution.sameTrackPush && !magnet) {
        const SameTrackPush push = *resolution.sameTrackPush;
        if (const std::optional<ClipLocation> where = state.location(plan.draggedID)) {
            // The track's clips after the gap make room first, so the dragged clip fits.
            for (const EditClip& c : state.clips(where->track))
                if (!clips.contains(c.id) && c.timelineStart >= push.at - kPushSlack)
                    if (EditClip* moved = state.editableClip(c.id)) moved->timelineStart += push.amount;
        }
    }
    for (const platform::Uuid& id : clips)
        if (EditClip* c = state.editableClip(id)) c->timelineStart = std::max(0.0, c->timelineStart + d);

    // Tracks keep their clips in time order (the magnet's track keeps its insertion order).
    auto byStart = [](const EditClip& a, const EditClip& b) { return a.timelineStart < b.timelineStart; };
    if (!magnet) state.mainClips.stableSort(byStart);
    for (auto* lanes : {&state.overlayTracks, &state.audioTracks})
        for (std::size_t i = 0; i < lanes->size(); ++i)
            if (!std::is_sorted((*lanes)[i].clips.begin(), (*lanes)[i].clips.end(), byStart))
                lanes->edit(i).clips.stableSort(byStart);

    shiftItems(state.shapes, shapes, d);
    shiftItems(state.textOverlays, texts, d);
    shiftItems(state.filters, filters, d);
    // Cues move whole, words and all, and their tracks stay in time order.
    TimelineCues::setCueStarts(state, cues, false);
}

}  // namespace tavlen
