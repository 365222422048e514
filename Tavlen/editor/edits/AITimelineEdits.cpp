/*
 * Cuts timeline clips in two and places prepared clips, changing the passed TimelineState in
 * place. Splitting swaps a clip for its head, inserts the tail right behind it, and has the link
 * groups reconciled once after the last cut. Placing works through the plan in order, so a later
 * clip meets the main track and lanes as the earlier ones left them.
 */
#include "Tavlen/editor/edits/AITimelineEdits.h"

#include "Tavlen/editor/rules/LinkGroups.h"

#include <algorithm>

namespace tavlen::AITimelineEdits {

namespace {

constexpr double kInside = 0.001;

SharedList<EditClip>* listOf(TimelineState& state, TrackSlot slot) {
    if (slot.kind == TrackSlot::Kind::main) return &state.mainClips;
    auto& lanes = slot.kind == TrackSlot::Kind::overlay ? state.overlayTracks : state.audioTracks;
    if (slot.index < 0 || static_cast<std::size_t>(slot.index) >= lanes.size()) return nullptr;
    return &lanes.edit(static_cast<std::size_t>(slot.index)).clips;
}

bool laneIsFree(const EditLane& lane, double start, double end) {
    return std::none_of(lane.clips.begin(), lane.clips.end(), [&](const EditClip& o) {
        return o.timelineStart < end - kInside && start < o.timelineEnd() - kInside;
    });
}

// Moves every clip of `ids` later by `by`, wherever it lies, writing only the moved ones.
void shiftClips(TimelineState& state, const std::unordered_set<platform::Uuid>& ids, double by) {
    auto shift = [&](SharedList<EditClip>& clips) {
        for (std::size_t i = 0; i < clips.size(); ++i)
            if (ids.contains(clips[i].id)) clips.edit(i).timelineStart += by;
    };
    shift(state.mainClips);
    for (auto* lanes : {&state.overlayTracks, &state.audioTracks})
        for (std::size_t l = 0; l < lanes->size(); ++l)
            if (std::any_of((*lanes)[l].clips.begin(), (*lanes)[l].clips.end(),
                            [&](const EditClip& c) { return ids.contains(c.id); }))
                shift(lanes->edit(l).clips);
}

}  // namespace

std::vector<platform::Uuid> split(const std::unordered_set<platform::Uuid>& clipIDs, double at, TimelineState& state) {
    std::vector<platform::Uuid> ordered(clipIDs.begin(), clipIDs.end());
    // A set has no fixed iteration order; sorting by id text gives the cuts and the returned tails
    // a repeatable one.
    std::sort(ordered.begin(), ordered.end(),
              [](const platform::Uuid& a, const platform::Uuid& b) { return a.toString() < b.toString(); });
    return split(ordered, at, state);
}

std::vector<platform::Uuid> split(const std::vector<platform::Uuid>& clipIDs, double at, TimelineState& state) {
    std::vector<platform::Uuid> pieces;
    std::unordered_set<platform::Uuid> groups;
    for (const platform::Uuid& id : clipIDs) {
        const EditClip* clip = state.clip(id);
        if (!clip) continue;
        // The group is noted before the range test, so a listed clip that is not cut still has its
        // group reconciled.
        if (clip->linkGroup) groups.insert(*clip->linkGroup);
        // Negated so that a time that is not a number skips the clip. For a clip from 2.0 to 5.0,
        // 2.0005 is too near the edge, while 2.002 passes.
        if (!(at > clip->timelineStart + kInside && at < clip->timelineEnd() - kInside)) continue;
        std::optional<std::pair<EditClip, EditClip>> cut = clip->splitTail(at);
        if (!cut) continue;
        const std::optional<ClipLocation> where = state.location(id);
        SharedList<EditClip>* list = where ? listOf(state, where->track) : nullptr;
        if (!list) continue;
        pieces.push_back(cut->second.id);
        list->set(where->clipIndex, std::move(cut->first));
        list->insert(where->clipIndex + 1, std::move(cut->second));
    }
    LinkGroups::reconcileAfterSplit(state, groups);
    return pieces;
}

void place(const std::vector<PlannedClip>& planned, TimelineState& state, bool ripple, bool moveLinked) {
    for (const PlannedClip& p : planned) {
        EditClip clip = p.clip;
        clip.timelineStart = std::max(0.0, p.start);
        const double length = clip.timelineDuration();
        const platform::Uuid id = clip.id;
        if (p.target.kind == TrackSlot::Kind::main && !p.isAudio) {
            if (ripple) {
                // With a start of 4 and a length of 2, main clips starting at 0, 4 and 7 end up at
                // 0, 6 and 9, which leaves 4 to 6 for the new clip.
                std::unordered_set<platform::Uuid> later;
                for (const EditClip& c : state.mainClips)
                    if (c.timelineStart >= clip.timelineStart - kInside) later.insert(c.id);
                if (moveLinked) {
                    // Partners are gathered apart because inserting into the set being looped over
                    // could rehash it and invalidate the loop. Merged into one set, a clip that is
                    // both later and linked still shifts only once.
                    std::unordered_set<platform::Uuid> partners;
                    for (const platform::Uuid& m : later)
                        for (const platform::Uuid& q : state.linkedClipIDs(m)) partners.insert(q);
                    later.insert(partners.begin(), partners.end());
                }
                shiftClips(state, later, length);
            }
            std::size_t index = 0;
            while (index < state.mainClips.size() && state.mainClips[index].timelineStart < clip.timelineStart) ++index;
            state.mainClips.insert(index, std::move(clip));
        } else {
            const bool audio = p.isAudio || p.target.kind == TrackSlot::Kind::audio;
            auto& lanes = audio ? state.audioTracks : state.overlayTracks;
            // The index counts within one kind of lane, so a target of the other kind is not used
            // and the clip goes to a free lane instead.
            const bool targetsLane = p.target.kind != TrackSlot::Kind::main && p.target.index >= 0 &&
                                     static_cast<std::size_t>(p.target.index) < lanes.size() &&
                                     (p.target.kind == TrackSlot::Kind::audio) == audio;
            if (targetsLane &&
                laneIsFree(lanes[static_cast<std::size_t>(p.target.index)], clip.timelineStart, clip.timelineStart + length)) {
                auto& clips = lanes.edit(static_cast<std::size_t>(p.target.index)).clips;
                clips.push_back(std::move(clip));
                clips.stableSort([](const EditClip& a, const EditClip& b) { return a.timelineStart < b.timelineStart; });
            } else {
                state.placeInFreeLane(std::move(clip), audio);
            }
        }
        // The sound is detached by id, so the clip must already lie in the state; the id was
        // copied before the clip was moved from.
        if (p.separateSound && !p.isAudio) state.detachAudio(id);
    }
}

}  // namespace tavlen::AITimelineEdits
