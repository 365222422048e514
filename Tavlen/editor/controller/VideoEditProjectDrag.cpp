// The project's gestures on the timeline: edge trims with snapping and guides, and the
// drag plans the timeline asks for when a drag begins and applies as one step at its end.
#include "Tavlen/editor/controller/VideoEditProject.h"

#include "model/project/TimelineEditRules.h"
#include "model/rules/ClipDragApply.h"
#include "model/rules/TimelineCues.h"
#include "Tavlen/media/text/TextOverlayRows.h"
#include "model/rules/TimelineSnap.h"

#include <algorithm>

namespace tavlen {

namespace {

using Kind = ClipDragPlan::Member::Kind;

// An id with no location in the state answers false, the same as a clip on another track. Callers
// that drop main-track clips therefore keep an unknown id, while callers that look for hosts pass
// over it.
bool onMainTrack(const TimelineState& s, const platform::Uuid& id) {
    const std::optional<ClipLocation> at = s.location(id);
    return at && at->track.kind == TrackSlot::Kind::main;
}

// Returns a pointer into the list itself, so it holds only until that vector is changed or
// replaced. A missing id gives nullptr, which the drag plan methods turn into "no plan".
template <class T>
const T* byID(const std::vector<T>& list, const platform::Uuid& id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const T& x) { return x.id == id; });
    return it == list.end() ? nullptr : &*it;
}

std::unordered_set<platform::Uuid> asUnordered(const std::set<platform::Uuid>& ids) { return {ids.begin(), ids.end()}; }

}  // namespace

// MARK: - Trims

std::vector<double> VideoEditProject::snapTimes(const std::unordered_set<platform::Uuid>& excluding) const {
    // With snapping off, the drag plans still get built, just with no candidate times. Callers
    // pass everything that moves in `excluding`, since a moving item would otherwise offer its own
    // old edges as snap targets.
    if (!snappingEnabled_) return {};
    return TimelineSnap::candidates(state(), excluding, playheadTime_);
}

// Each call works out the trim afresh from the live edit snapshot, not from the state the previous
// call left, so `change` is the whole distance from that snapshot and not a step since the last
// call. Feeding it increments would lose all but the latest one.
void VideoEditProject::liveTrim(const TimelineTrim::Member& member, bool edge, double change) {
    const EditSelection& sel = selection_;
    const TimelineState& current = state();
    using TK = TimelineTrim::Kind;
    std::set<platform::Uuid> clips, shapes, texts, cues, looks;
    // Returns a reference so that the grabbed id lands in the set of its own kind. The return
    // after the switch only serves a value outside the five named kinds.
    auto ownSet = [&](TK kind) -> std::set<platform::Uuid>& {
        switch (kind) {
        case TK::clip: return clips;
        case TK::shape: return shapes;
        case TK::text: return texts;
        case TK::cue: return cues;
        case TK::filter: return looks;
        }
        return clips;
    };
    auto selectedOf = [&](TK kind) -> const std::set<platform::Uuid>& {
        switch (kind) {
        case TK::clip: return sel.clipIDs;
        case TK::shape: return sel.shapeIDs;
        case TK::text: return sel.textIDs;
        case TK::cue: return sel.subtitleCueIDs;
        case TK::filter: return sel.filterIDs;
        }
        return sel.clipIDs;
    };
    // The grabbed item goes in before the selection is looked at, so an unselected one still has a
    // member to trim. For a selected item the later inserts meet the same id again, and the set
    // keeps one.
    ownSet(member.kind).insert(member.id);
    // Trimming a selected item trims the whole selection; an unselected one trims alone.
    if (selectedOf(member.kind).contains(member.id)) {
        clips.insert(sel.clipIDs.begin(), sel.clipIDs.end());
        shapes.insert(sel.shapeIDs.begin(), sel.shapeIDs.end());
        texts.insert(sel.textIDs.begin(), sel.textIDs.end());
        cues.insert(sel.subtitleCueIDs.begin(), sel.subtitleCueIDs.end());
        looks.insert(sel.filterIDs.begin(), sel.filterIDs.end());
    }
    if (linkageEnabled_) {
        // The loop runs over a copy because it inserts into `clips`. Iterating the set itself
        // could also visit partners just added and follow their links in turn; this way only
        // direct partners of the starting clips join.
        const std::set<platform::Uuid> own = clips;
        for (const platform::Uuid& id : own)
            for (const platform::Uuid& partner : current.linkedClipIDs(id)) clips.insert(partner);
    }
    std::vector<TimelineTrim::Member> members;
    for (auto [ids, kind] : {std::pair{&clips, TK::clip}, {&shapes, TK::shape}, {&texts, TK::text}, {&cues, TK::cue},
                             {&looks, TK::filter}}) {
        std::vector<TimelineTrim::Member> part = TimelineTrim::members(*ids, kind);
        members.insert(members.end(), part.begin(), part.end());
    }

    beginLiveEdit();
    // Must come after beginLiveEdit(), as the snapshot is dereferenced without a check. It is a
    // reference, so `base` stays the untouched starting point while `work` is the copy that gets
    // edited.
    const TimelineState& base = *liveEditSnapshot_;
    std::optional<TimelineTrim::SnapContext> snap;
    if (snappingEnabled_) {
        // Without a context, or with one that has no candidates, `change` stays as given.
        // Resetting `snap` then matters further down, where an empty `snap` is what clears the
        // guides.
        snap = TimelineTrim::snapContext(members, edge, magnetEnabled_, base, playheadTime_);
        if (snap && !snap->candidates.empty())
            change = TimelineTrim::snapDelta(change, snap->candidates, pixelsPerSecond_, snap->anchor, snap->direction);
        else
            snap.reset();
    }
    TimelineState work = base;
    // The guides use the change that applyShared returns, not the one requested. With an anchor of
    // 10, a direction of 1, a request of 3 and 2.5 returned, they are looked up at 12.5, where the
    // edge really is; with a direction of -1 it would be 7.5.
    const double applied = TimelineTrim::applyShared(members, edge, change, work);
    // Magnet, linkage and lane colours are all settled on `work`, in this order, before it is
    // assigned, so the project's state never holds a half-finished trim.
    TimelineEditRules::settleMagnet(work, base);
    if (linkageEnabled_) services_.linkage->reconcile(base, work, false);
    TimelineEditRules::assignLaneColors(work);
    assignState(std::move(work));
    trimGuides_.setTimes(snap ? TimelineSnap::alignmentGuides(snap->candidates, snap->anchor + applied * snap->direction, 0,
                                                       pixelsPerSecond_)
                       : std::vector<double>{});
}

// MARK: - Drag plans

std::unordered_set<platform::Uuid> VideoEditProject::widenedClipIDs(std::unordered_set<platform::Uuid> ids,
                                                                    bool dropMain) const {
    const TimelineState& s = state();
    if (linkageEnabled_) {
        // The copy is required: inserting into an unordered set can rehash it and invalidate the
        // iterators of a loop running over it.
        const std::unordered_set<platform::Uuid> own = ids;
        for (const platform::Uuid& id : own)
            for (const platform::Uuid& partner : s.linkedClipIDs(id)) ids.insert(partner);
    }
    // Comes after the link step, so a main-track clip that was only brought in as a partner is
    // dropped too.
    if (dropMain) std::erase_if(ids, [&](const platform::Uuid& id) { return onMainTrack(s, id); });
    return ids;
}

// With the magnet on, a clip grabbed off the main track leaves behind the main-track clips of its
// selection and links. It is never dropped itself, since the filter is only asked for when it sits
// elsewhere. A grabbed main-track clip keeps them all.
std::unordered_set<platform::Uuid> VideoEditProject::clipDragIDs(const platform::Uuid& clipID) const {
    std::unordered_set<platform::Uuid> ids{clipID};
    if (selection_.clipIDs.contains(clipID)) ids.insert(selection_.clipIDs.begin(), selection_.clipIDs.end());
    return widenedClipIDs(std::move(ids), magnetEnabled_ && !onMainTrack(state(), clipID));
}

VideoEditProject::DragAttachments VideoEditProject::dragAttachments(
    const platform::Uuid& dragged, const std::unordered_set<platform::Uuid>& moving) const {
    const EditSelection& sel = selection_;
    DragAttachments out;
    const bool carries = moving.contains(dragged) || sel.shapeIDs.contains(dragged) || sel.textIDs.contains(dragged) ||
                         sel.subtitleCueIDs.contains(dragged) || sel.filterIDs.contains(dragged);
    if (!carries) return out;
    const TimelineState& s = state();
    // Walks the state rather than the selection, so a selected id that no longer exists adds
    // nothing. Spans are start and end, not start and length: a start of 4 with a duration of 2.5
    // gives 4 to 6.5.
    for (const ShapeAnnotation& x : s.shapes)
        if (sel.shapeIDs.contains(x.id)) out.shapes.push_back({x.id, {x.timelineStart, x.timelineStart + x.duration}});
    for (const TextOverlay& x : s.textOverlays)
        if (sel.textIDs.contains(x.id)) out.texts.push_back({x.id, {x.timelineStart, x.timelineStart + x.duration}});
    for (const SubtitleCue& c : TimelineCues::allSubtitleCues(s))
        if (sel.subtitleCueIDs.contains(c.id)) out.cues.push_back({c.id, {c.start, c.end}});
    for (const FilterClip& f : s.filters)
        if (sel.filterIDs.contains(f.id)) out.filters.push_back({f.id, {f.timelineStart, f.timelineStart + f.duration}});
    // The union of the four lists lets the plan builders exclude every carried item from snapping
    // in one insert.
    for (const auto* list : {&out.shapes, &out.texts, &out.cues, &out.filters})
        for (const ClipDragPlan::Item& item : *list) out.ids.insert(item.id);
    return out;
}

TimelineLinkage::Attachments VideoEditProject::linkedAttachments(const std::unordered_set<platform::Uuid>& clipIDs) const {
    if (!linkageEnabled_) return TimelineLinkage::Attachments::empty();
    const TimelineState& s = state();
    std::unordered_set<platform::Uuid> hosts;
    // Only main-track clips count as hosts; ids on other tracks bring no attachments.
    for (const platform::Uuid& id : clipIDs)
        if (onMainTrack(s, id)) hosts.insert(id);
    return TimelineLinkage::attachments(hosts, s);
}

std::optional<ClipDragPlan> VideoEditProject::clipDragPlan(const platform::Uuid& clipID, TrackSlot from) const {
    const std::unordered_set<platform::Uuid> moving = clipDragIDs(clipID);
    const DragAttachments selected = dragAttachments(clipID, moving);
    const TimelineLinkage::Attachments linked = linkedAttachments(moving);
    // Clips, selected items and linked attachments must all be gathered here before snapTimes()
    // runs, because the candidates are fixed when the plan is built.
    std::unordered_set<platform::Uuid> excluded = moving;
    excluded.insert(selected.ids.begin(), selected.ids.end());
    const std::unordered_set<platform::Uuid> attached = linked.attachmentIDs();
    excluded.insert(attached.begin(), attached.end());
    // Depends on the track the caller says the drag began on, whereas clipDragIDs() looks the
    // clip's track up in the state.
    const bool magnet = from.kind == TrackSlot::Kind::main && magnetEnabled_;
    std::optional<ClipDragPlan> plan = ClipDragPlan::build(clipID, state(), moving, snapTimes(excluded), magnet);
    if (!plan) return std::nullopt;
    return plan->addingSelected(selected.shapes, selected.texts, selected.cues, selected.filters).addingAttachments(linked);
}

std::optional<ClipDragPlan> VideoEditProject::itemDragPlan(const platform::Uuid& id, TimelineSpan span,
                                                           std::vector<ClipDragPlan::Member> own, bool selected,
                                                           ItemDragCarry carry) const {
    // With the magnet on, selected main-track clips stay where they are. That also leaves
    // linkedAttachments() no hosts, so linked attachments come along only while the magnet is off.
    const std::unordered_set<platform::Uuid> moving =
        selected ? widenedClipIDs(asUnordered(selection_.clipIDs), magnetEnabled_) : std::unordered_set<platform::Uuid>{};
    DragAttachments carried = selected ? dragAttachments(id, moving) : DragAttachments{};
    const TimelineLinkage::Attachments linked =
        carry.linkage ? linkedAttachments(moving) : TimelineLinkage::Attachments::empty();
    ClipDragPlan plan;
    plan.draggedID = id;
    plan.draggedSpan = span;
    std::unordered_set<platform::Uuid> excluded = moving;
    // Has to read the ids before `own` is moved into the plan on the next statement.
    for (const ClipDragPlan::Member& m : own) excluded.insert(m.id);
    plan.members = std::move(own);
    for (ClipDragPlan::Member& m : ClipDragPlan::clipMembers(moving, state())) plan.members.push_back(std::move(m));
    // Taken before the looks may be cleared below, so their ids stay excluded from snapping either
    // way.
    excluded.insert(carried.ids.begin(), carried.ids.end());
    const std::unordered_set<platform::Uuid> attached = linked.attachmentIDs();
    excluded.insert(attached.begin(), attached.end());
    excluded.insert(id);
    plan.candidates = snapTimes(excluded);
    // Dragged looks are members already; the selected looks do not come along a second time.
    if (!carry.selectedLooks) carried.filters.clear();
    return plan.addingSelected(carried.shapes, carried.texts, carried.cues, carried.filters).addingAttachments(linked);
}

std::optional<ClipDragPlan> VideoEditProject::shapeDragPlan(const platform::Uuid& shapeID) const {
    const ShapeAnnotation* shape = byID(state().shapes, shapeID);
    if (!shape) return std::nullopt;
    const TimelineSpan span{shape->timelineStart, shape->timelineStart + shape->duration};
    return itemDragPlan(shapeID, span, {ClipDragPlan::Member{shapeID, span, {}, Kind::shape, std::nullopt}},
                        selection_.shapeIDs.contains(shapeID), {});
}

std::optional<ClipDragPlan> VideoEditProject::cueDragPlan(const platform::Uuid& cueID) const {
    const SubtitleCue* cue = TimelineCues::subtitleCue(state(), cueID);
    if (!cue) return std::nullopt;
    const TimelineSpan span{cue->start, cue->end};
    return itemDragPlan(cueID, span, {ClipDragPlan::Member{cueID, span, {}, Kind::subtitleCue, std::nullopt}},
                        selection_.subtitleCueIDs.contains(cueID), {});
}

std::optional<ClipDragPlan> VideoEditProject::textDragPlan(const platform::Uuid& textID) const {
    const TextOverlay* text = byID(state().textOverlays, textID);
    if (!text) return std::nullopt;
    const TimelineSpan span{text->timelineStart, text->timelineStart + text->duration};
    // Linkage is off for texts, so attachments linked to the selected clips are not added to this
    // plan.
    return itemDragPlan(textID, span, {ClipDragPlan::Member{textID, span, {}, Kind::text, std::nullopt}},
                        selection_.textIDs.contains(textID), {.linkage = false, .selectedLooks = true});
}

// Unlike the other item plans, this one passes every dragged look as an own member, because each
// needs its own list of obstacles.
std::optional<ClipDragPlan> VideoEditProject::filterDragPlan(const platform::Uuid& filterID) const {
    const std::vector<FilterClip>& looks = state().filters;
    const FilterClip* grabbed = byID(looks, filterID);
    if (!grabbed) return std::nullopt;
    const bool selected = selection_.filterIDs.contains(filterID);
    std::unordered_set<platform::Uuid> dragged{filterID};
    if (selected) dragged.insert(selection_.filterIDs.begin(), selection_.filterIDs.end());

    std::vector<ClipDragPlan::Member> own;
    std::unordered_set<platform::Uuid> added;
    for (const FilterClip& f : looks) {
        // `added` keeps a repeated id from becoming two members.
        if (!dragged.contains(f.id) || !added.insert(f.id).second) continue;
        ClipDragPlan::Member m{f.id, {f.timelineStart, f.timelineStart + f.duration}, {}, Kind::filter, std::nullopt};
        // A look stops at the looks of its layer that stay.
        for (const FilterClip& other : looks)
            if (other.layer == f.layer && !dragged.contains(other.id))
                m.obstacles.push_back({other.timelineStart, other.timelineStart + other.duration});
        // The list is not assumed to be in time order. If looks at 5 to 8 and 0 to 2 stay on the
        // layer, the obstacles become 0 to 2, then 5 to 8; looks on other layers are not listed.
        std::stable_sort(m.obstacles.begin(), m.obstacles.end(),
                         [](const TimelineSpan& a, const TimelineSpan& b) { return a.start < b.start; });
        own.push_back(std::move(m));
    }
    return itemDragPlan(filterID, {grabbed->timelineStart, grabbed->timelineStart + grabbed->duration}, std::move(own),
                        selected, {.linkage = false, .selectedLooks = false});
}

TimelineEditReport VideoEditProject::applyDrag(const ClipDragPlan& plan, const DragResolution& resolution,
                                               std::optional<int> textRow) {
    // A rebuild is requested only if at least one clip moves; a plan of only texts, shapes, cues
    // or looks goes through without one.
    const bool rebuild = std::any_of(plan.members.begin(), plan.members.end(),
                                     [](const ClipDragPlan::Member& m) { return m.kind == Kind::clip; });
    const bool magnet = magnetEnabled_;
    return mutate(
        [&](TimelineState& s) {
            // The drag is applied first because the row search has to see the texts at their new
            // times. An aimed row of 2 is passed as 2 and false; with no aimed row the call gets 0
            // and true, where the 0 is only a filler and the flag selects the text's own row.
            applyClipDrag(s, plan, resolution, magnet);
            // A dragged text takes the first row from the aimed one (or its own) where it
            // overlaps no other text.
            TextOverlayRows::placeDraggedText(s, plan, textRow.value_or(0), !textRow);
        },
        rebuild, false);
}

}  // namespace tavlen
