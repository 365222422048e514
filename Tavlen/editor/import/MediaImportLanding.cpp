/*
 * Decides where imported clips land and then puts them there, in two steps joined by a list of
 * landings. The first step only reads the timeline: it lays the items end to end and picks a lane
 * for each. The second applies the landings, opening lanes where needed, and packing rehearses
 * both on a copy to learn the final starts. Lane indices in a landing refer to the timeline it was
 * computed from, so it must be placed on that same set of lanes.
 */
#include "Tavlen/editor/import/MediaImportLanding.h"

#include <algorithm>
#include <map>

namespace tavlen {

namespace {

using Kind = TrackDropTarget::Kind;

constexpr double kMinimumDuration = 0.1;
constexpr double kOverlapSlack = 0.001;  // touching clips, and overlaps of up to 1 ms, do not collide

ClipSpan spanOf(const EditClip& c) { return {c.timelineStart, c.timelineStart + c.timelineDuration()}; }

// The slack shortens both ends: a clip at 5 s does not collide with one ending at 5, since 5 <
// 4.999 is false.
bool overlaps(double t, double d, const ClipSpan& s) { return s.start < t + d - kOverlapSlack && t < s.end - kOverlapSlack; }

EditLane newLane(EditClip clip) {
    EditLane lane;
    lane.id = platform::Uuid::random();
    lane.clips.push_back(std::move(clip));
    lane.isHidden = false;
    lane.colorIndex.reset();
    lane.volume = 1.0;
    return lane;
}

// The sort is stable, so a clip appended with the same start as another stays behind it.
void sortLane(EditLane& lane) {
    lane.clips.stableSort([](const EditClip& a, const EditClip& b) { return a.timelineStart < b.timelineStart; });
}

}  // namespace

// The order is the search order: main track, lanes by rising index, then a new lane. Hidden tracks
// are left out, and the closing entry means the list is never empty.
std::vector<TrackDropTarget> MediaImportLanding::videoDropTargets(const TimelineState& state) {
    std::vector<TrackDropTarget> out;
    if (!state.mainHidden) out.push_back(TrackDropTarget::main());
    for (std::size_t i = 0; i < state.overlayTracks.size(); ++i)
        if (!state.overlayTracks[i].isHidden) out.push_back(TrackDropTarget::overlay(static_cast<std::int64_t>(i)));
    out.push_back(TrackDropTarget::newOverlayTop());
    return out;
}

std::vector<TrackDropTarget> MediaImportLanding::audioDropTargets(const TimelineState& state) {
    std::vector<TrackDropTarget> out;
    for (std::size_t i = 0; i < state.audioTracks.size(); ++i)
        if (!state.audioTracks[i].isHidden) out.push_back(TrackDropTarget::audio(static_cast<std::int64_t>(i)));
    out.push_back(TrackDropTarget::newAudioBottom());
    return out;
}

// A target without an existing lane has no spans and so counts as free.
std::vector<ClipSpan> MediaImportLanding::spans(const TimelineState& state, const TrackDropTarget& target) {
    std::vector<ClipSpan> out;
    auto laneSpans = [&](const SharedList<EditLane>& lanes) {
        if (target.index < 0 || target.index >= static_cast<std::int64_t>(lanes.size())) return;
        for (const EditClip& c : lanes[static_cast<std::size_t>(target.index)].clips) out.push_back(spanOf(c));
    };
    switch (target.kind) {
        case Kind::main:
            for (const EditClip& c : state.mainClips) out.push_back(spanOf(c));
            break;
        case Kind::overlay: laneSpans(state.overlayTracks); break;
        case Kind::audio: laneSpans(state.audioTracks); break;
        default: break;
    }
    return out;
}

std::vector<MediaImportLanding> MediaImportLanding::landings(const std::vector<MediaImportItem>& items,
                                                             std::optional<TrackDropTarget> target, double at,
                                                             const TimelineState& state) {
    std::vector<MediaImportLanding> out;
    if (items.empty()) return out;
    const std::vector<TrackDropTarget> video = videoDropTargets(state), audio = audioDropTargets(state);
    std::map<TrackDropTarget, std::vector<ClipSpan>> occupied;
    for (const auto& list : {video, audio})
        for (const auto& c : list) occupied[c] = spans(state, c);
    std::optional<TrackDropTarget> preference = target;
    // A lane to be inserted is not among the candidates. Items of its kind go there directly;
    // items of the other kind search as if no target was given.
    if (target && (target->kind == Kind::insertOverlay || target->kind == Kind::insertAudio)) preference.reset();

    double t = at < 0 ? 0 : at;
    for (const MediaImportItem& item : items) {
        // The landing takes at least 0.1 s, so even an item of zero length moves the next one
        // along.
        const double d = std::max(item.duration, kMinimumDuration);
        // No collision check is needed here: the lane is new, and the items of one call follow
        // each other without overlap.
        const bool direct = target && ((target->kind == Kind::insertOverlay && !item.isAudio) ||
                                       (target->kind == Kind::insertAudio && item.isAudio));
        TrackDropTarget chosen;
        if (direct) {
            chosen = *target;
        } else {
            const std::vector<TrackDropTarget>& candidates = item.isAudio ? audio : video;
            std::vector<TrackDropTarget> order;
            auto p = preference ? std::find(candidates.begin(), candidates.end(), *preference) : candidates.end();
            // A preferred track that is hidden, missing or of the other kind is not found, and the
            // whole list is searched.
            if (p == candidates.end()) {
                order = candidates;
            } else if (!item.isAudio) {
                // With three lanes and a preference for overlay 1, the order is overlay 1, overlay
                // 2, new lane.
                order.assign(p, candidates.end());  // never down to a lower lane or the main track
            } else {
                // Audio tries the preferred lane first and then all the others from the start of
                // the list, lower indices included.
                order.push_back(*p);
                for (auto c = candidates.begin(); c != candidates.end(); ++c)
                    if (c != p) order.push_back(*c);
            }
            chosen = candidates.back();
            for (const auto& c : order) {
                const auto& taken = occupied[c];
                if (std::none_of(taken.begin(), taken.end(), [&](const ClipSpan& s) { return overlaps(t, d, s); })) {
                    chosen = c;
                    break;
                }
            }
            occupied[chosen].push_back({t, t + d});
        }
        out.push_back({t, d, chosen});
        // The next item starts where this one ends, whichever lane it took: 3 s and 2 s from 10
        // start at 10 and 13.
        t += d;
    }
    return out;
}

// The lane is found by id, because an index goes stale once a lane is inserted before it.
void MediaImportLanding::appendClip(TimelineState& state, EditClip clip, const platform::Uuid& lane, bool audio) {
    SharedList<EditLane>& lanes = audio ? state.audioTracks : state.overlayTracks;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        if (lanes[i].id != lane) continue;
        EditLane& l = lanes.edit(i);
        l.clips.push_back(std::move(clip));
        sortLane(l);
        return;
    }
}

void MediaImportLanding::place(std::vector<EditClip> clips, const std::vector<MediaImportLanding>& landings,
                               TimelineState& state) {
    // Lane indices name the lanes as they were when the landings were made.
    std::vector<platform::Uuid> overlayIds, audioIds;
    // Ids are noted before anything changes: inserting a lane at 0 turns overlay 1 into overlay 2,
    // but its id still finds it.
    for (const EditLane& l : state.overlayTracks) overlayIds.push_back(l.id);
    for (const EditLane& l : state.audioTracks) audioIds.push_back(l.id);
    // Clips with the same new-lane target share the lane opened for the first of them.
    std::map<TrackDropTarget, platform::Uuid> created;
    bool onMain = false;
    // Surplus clips or landings are ignored.
    const std::size_t n = std::min(clips.size(), landings.size());
    for (std::size_t k = 0; k < n; ++k) {
        EditClip clip = std::move(clips[k]);
        clip.timelineStart = landings[k].start;
        TrackDropTarget target = landings[k].target;
        if (target.kind == Kind::overlay) {
            if (target.index >= 0 && target.index < static_cast<std::int64_t>(overlayIds.size())) {
                appendClip(state, std::move(clip), overlayIds[static_cast<std::size_t>(target.index)], false);
                continue;
            }
            // An index outside the noted lanes falls back to a new lane, so the clip is not lost.
            target = TrackDropTarget::newOverlayTop();
        } else if (target.kind == Kind::audio) {
            if (target.index >= 0 && target.index < static_cast<std::int64_t>(audioIds.size())) {
                appendClip(state, std::move(clip), audioIds[static_cast<std::size_t>(target.index)], true);
                continue;
            }
            target = TrackDropTarget::newAudioBottom();
        }
        if (target.kind == Kind::main) {
            state.mainClips.push_back(std::move(clip));
            onMain = true;
            continue;
        }
        const bool audio = target.kind == Kind::newAudioBottom || target.kind == Kind::insertAudio;
        if (auto lane = created.find(target); lane != created.end()) {
            appendClip(state, std::move(clip), lane->second, audio);
            continue;
        }
        SharedList<EditLane>& lanes = audio ? state.audioTracks : state.overlayTracks;
        EditLane lane = newLane(std::move(clip));
        created[target] = lane.id;
        std::size_t at = lanes.size();
        // An inserted lane goes to its index, limited to the existing range; other new lanes are
        // appended.
        if (target.kind == Kind::insertOverlay || target.kind == Kind::insertAudio)
            at = static_cast<std::size_t>(std::clamp<std::int64_t>(target.index, 0, static_cast<std::int64_t>(lanes.size())));
        lanes.insert(at, std::move(lane));
    }
    // Main-track clips are only appended in the loop, so one sort at the end restores their order.
    if (onMain) {
        state.mainClips.stableSort([](const EditClip& a, const EditClip& b) { return a.timelineStart < b.timelineStart; });
    }
}

std::vector<MediaImportLanding> MediaImportLanding::packedOnMainTrack(const std::vector<MediaImportLanding>& landings,
                                                                     const TimelineState& state) {
    if (std::none_of(landings.begin(), landings.end(), [](const auto& l) { return l.target.kind == Kind::main; }))
        return landings;
    std::vector<EditClip> placeholders;
    for (const auto& l : landings) {
        EditClip c;
        c.id = platform::Uuid::random();
        c.sourceURL = "file:///dev/null";
        c.sourceStart = 0;
        c.sourceDuration = l.duration;
        c.speed = 1;
        c.timelineStart = 0;
        placeholders.push_back(c);
    }
    TimelineState copy = state;
    place(placeholders, landings, copy);
    copy.packMainTrack();
    std::vector<MediaImportLanding> out;
    for (std::size_t i = 0; i < landings.size(); ++i) {
        MediaImportLanding l = landings[i];
        // Packing can move clips, so each is looked up by id; if it is not found, the landing
        // keeps its start.
        if (const EditClip* c = copy.clip(placeholders[i].id)) l.start = c->timelineStart;
        out.push_back(l);
    }
    return out;
}

}  // namespace tavlen
