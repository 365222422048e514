/*
 * Puts copied clips into the timeline in three steps: place gives the entries new ids, times and
 * link groups, targets chooses a lane for each without touching the state, and apply writes the
 * clips in. Video and audio lanes are chosen in separate passes that share no lanes. Clips, items
 * and targets are matched by index, and a target names an existing lane by its index, so apply
 * needs the same state that targets read.
 */
#include "model/rules/ClipPasteLanding.h"

#include "core/coding/TimeLimit.h"
#include "model/rules/TimelineRowsAndLayers.h"

#include <algorithm>
#include <map>

namespace tavlen::ClipPasteLanding {

namespace {
using Lane = TimelineClipboardPayload::Lane;
// Slack in seconds for the overlap test, so clips that merely touch, or overlap by a rounding
// error, still fit on one lane.
constexpr double kClash = 0.001;

struct Candidate {
    TrackSlot slot;
    std::vector<TimelineSpan> occupied;
};

// The visible tracks a pass chooses among, bottom up, with what already lies on them.
std::vector<Candidate> candidates(const TimelineState& state, bool audio) {
    // Hidden tracks are left out, so a position in this list is not a lane index; the slot carries
    // the real one.
    std::vector<Candidate> out;
    auto add = [&](TrackSlot slot, const SharedList<EditClip>& clips) {
        Candidate c{slot, {}};
        for (const auto& clip : clips) c.occupied.push_back({clip.timelineStart, clip.timelineEnd()});
        out.push_back(std::move(c));
    };
    if (!audio) {
        if (!state.mainHidden) add(TrackSlot::main(), state.mainClips);
        for (std::size_t i = 0; i < state.overlayTracks.size(); ++i)
            if (!state.overlayTracks[i].isHidden) add(TrackSlot::overlay(static_cast<int>(i)), state.overlayTracks[i].clips);
    } else {
        for (std::size_t i = 0; i < state.audioTracks.size(); ++i)
            if (!state.audioTracks[i].isHidden) add(TrackSlot::audio(static_cast<int>(i)), state.audioTracks[i].clips);
    }
    return out;
}

// Nothing when the slot is hidden or belongs to the other pass, since neither is in the list.
std::optional<std::size_t> positionOf(const std::vector<Candidate>& list, TrackSlot slot) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].slot == slot) return i;
    return std::nullopt;
}

// Where the lane a group was copied from now sits in the pass's list: by the lane's id.
std::optional<std::size_t> copiedPosition(const std::vector<Candidate>& list, const Lane& lane,
                                          const TimelineState& state) {
    if (lane.kind == Lane::Kind::main) return positionOf(list, TrackSlot::main());
    const auto& lanes = lane.kind == Lane::Kind::overlay ? state.overlayTracks : state.audioTracks;
    for (std::size_t i = 0; i < lanes.size(); ++i)
        if (lanes[i].id == lane.id)
            return positionOf(list, lane.kind == Lane::Kind::overlay ? TrackSlot::overlay(static_cast<int>(i))
                                                                     : TrackSlot::audio(static_cast<int>(i)));
    return std::nullopt;
}

// Sort key for lanes within one pass; overlays shift by one to stay above main at 0. Audio ranks
// may equal video ranks because the two are never sorted together.
std::int64_t rank(const Lane& lane) {
    switch (lane.kind) {
        case Lane::Kind::main: return 0;
        case Lane::Kind::overlay: return lane.index + 1;
        case Lane::Kind::audio: return lane.index;
    }
    return 0;
}

// Places whole groups greedily: clips copied from one lane go together to the first candidate that
// holds them all, else to a new lane. Only items of this pass's kind are written to out, so the
// two passes together fill every entry once.
void runPass(bool audio, const std::vector<Item>& items, const TimelineState& state,
             const std::optional<TrackSlot>& preferred, std::vector<Target>& out) {
    struct Group {
        Lane lane;
        std::vector<std::size_t> items;
    };
    std::vector<Group> groups;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if ((items[i].lane.kind == Lane::Kind::audio) != audio) continue;
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.lane == items[i].lane; });
        if (g == groups.end()) groups.push_back({items[i].lane, {i}});
        else g->items.push_back(i);
    }
    if (groups.empty()) return;
    // The video search only moves upward, so groups must be handled from the lowest copied lane up
    // to keep their stacking.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return rank(a.lane) < rank(b.lane); });

    std::vector<Candidate> list = candidates(state, audio);
    const std::size_t n = list.size();
    std::optional<std::size_t> aimed;
    // The preferred track counts only when this pass has a single group; with several, each looks
    // for its own lane. A preferred track that is hidden or of the other kind is not found, and
    // the copied lane is used instead.
    if (groups.size() == 1 && preferred) aimed = positionOf(list, *preferred);

    std::size_t next = 0;
    std::vector<bool> used(n, false);
    int newLanes = 0;
    for (const auto& g : groups) {
        const std::optional<std::size_t> own = aimed ? aimed : copiedPosition(list, g.lane, state);
        std::vector<std::size_t> order;
        if (!audio) {
            // Starts no lower than the lane copied from and above the previous group's lane. If
            // main is occupied and its group takes overlay 0 (position 1), next is 2, and a group
            // from overlay 0 starts its search at overlay 1.
            for (std::size_t c = std::max(next, own.value_or(0)); c < n; ++c) order.push_back(c);
        } else {
            // The copied lane comes first even if an earlier group used it, then the lanes that no
            // group of this paste has taken.
            if (own) order.push_back(*own);
            for (std::size_t c = 0; c < n; ++c)
                if (!used[c] && (!own || c != *own)) order.push_back(c);
        }
        bool placed = false;
        for (std::size_t c : order) {
            // With 0 to 5 s occupied, a one-second clip starting at 4.9995 fits and one starting
            // at 4.99 does not. The group's clips are not tested against each other.
            const bool fits = std::all_of(g.items.begin(), g.items.end(), [&](std::size_t i) {
                const auto& s = items[i].span;
                return std::none_of(list[c].occupied.begin(), list[c].occupied.end(), [&](const TimelineSpan& o) {
                    return o.start < s.end - kClash && s.start < o.end - kClash;
                });
            });
            if (!fits) continue;
            for (std::size_t i : g.items) {
                out[i] = Target::existing(list[c].slot);
                // Later groups must see these spans, or an audio group returning to its copied
                // lane could land on them.
                list[c].occupied.push_back(items[i].span);
            }
            used[c] = true;
            next = c + 1;
            placed = true;
            break;
        }
        if (placed) continue;
        for (std::size_t i : g.items) out[i] = audio ? Target::newAudio(newLanes) : Target::newOverlay(newLanes);
        ++newLanes;
        // Leaves no candidates for the video groups that follow, so they get new lanes too instead
        // of dropping below this one. The audio search does not read next.
        next = n;
    }
}

// Appends a clip to the lane with that id and orders the lane by start.
void appendToLane(TimelineState& state, EditClip clip, const platform::Uuid& laneID, bool audio) {
    auto& lanes = audio ? state.audioTracks : state.overlayTracks;
    for (std::size_t i = 0; i < lanes.size(); ++i)
        if (lanes[i].id == laneID) {
            auto& clips = lanes.edit(i).clips;
            clips.push_back(std::move(clip));
            TimelineRowsAndLayers::sortByTimelineStart(clips);
            return;
        }
}
}  // namespace

std::vector<Target> targets(const std::vector<Item>& items, const TimelineState& state,
                            const std::optional<TrackSlot>& preferred) {
    std::vector<Target> out(items.size(), Target::existing(TrackSlot::main()));
    runPass(false, items, state, preferred, out);
    runPass(true, items, state, preferred, out);
    return out;
}

void apply(std::vector<EditClip> clips, const std::vector<Target>& targets, TimelineState& state) {
    std::vector<platform::Uuid> overlayIDs, audioIDs;
    // Ids are taken before lanes are added, so an index in a target still resolves to the lane it
    // was chosen for.
    for (const auto& l : state.overlayTracks) overlayIDs.push_back(l.id);
    for (const auto& l : state.audioTracks) audioIDs.push_back(l.id);
    const std::size_t n = std::min(clips.size(), targets.size());
    std::map<int, platform::Uuid> newOverlay, newAudio;
    for (std::size_t i = 0; i < n; ++i) {
        const Target& t = targets[i];
        if (t.kind == Target::Kind::existing) continue;
        auto& made = t.kind == Target::Kind::newOverlay ? newOverlay : newAudio;
        // Clips with the same new-lane number share one lane, made at the first of them.
        if (made.count(t.lane)) continue;
        EditLane lane;  // visible, no colour yet, volume 1
        made[t.lane] = lane.id;
        (t.kind == Target::Kind::newOverlay ? state.overlayTracks : state.audioTracks).push_back(std::move(lane));
    }
    bool mainChanged = false;
    for (std::size_t i = 0; i < n; ++i) {
        EditClip clip = std::move(clips[i]);
        const Target& t = targets[i];
        if (t.kind == Target::Kind::existing && t.slot.kind == TrackSlot::Kind::main) {
            state.mainClips.push_back(std::move(clip));
            mainChanged = true;
            continue;
        }
        // Reached by overlay and audio clips only; clips that land on the main track keep their
        // transition.
        clip.transitionAfter = ClipTransition::none;
        if (t.kind == Target::Kind::existing) {
            const bool audio = t.slot.kind == TrackSlot::Kind::audio;
            const auto& ids = audio ? audioIDs : overlayIDs;
            if (t.slot.index >= 0 && static_cast<std::size_t>(t.slot.index) < ids.size())
                appendToLane(state, std::move(clip), ids[static_cast<std::size_t>(t.slot.index)], audio);
            else {
                // Read before the call, because the order in which arguments are evaluated is
                // unspecified and the move could come first.
                const bool audioOnly = clip.isAudioOnly;
                state.placeInFreeLane(std::move(clip), audioOnly);
            }
            continue;
        }
        const bool audio = t.kind == Target::Kind::newAudio;
        appendToLane(state, std::move(clip), (audio ? newAudio : newOverlay).at(t.lane), audio);
    }
    if (mainChanged) TimelineRowsAndLayers::sortByTimelineStart(state.mainClips);
}

void place(const std::vector<TimelineClipboardPayload::Clip>& entries, double offset,
           const std::optional<TrackSlot>& track, TimelineState& state, TimelinePasteResult& result) {
    if (entries.empty()) return;
    std::map<platform::Uuid, int> groupCount;
    for (const auto& e : entries)
        if (e.clip.linkGroup) ++groupCount[*e.clip.linkGroup];
    std::map<platform::Uuid, platform::Uuid> freshGroup;
    std::vector<EditClip> clips;
    std::vector<Item> items;
    for (const auto& e : entries) {
        auto clip = TimelinePasteLanding::reidentified(e.clip, platform::Uuid::random());
        if (!clip) continue;
        // Held at the most a project's times reach (100 hours), where the project's reader keeps a start.
        clip->timelineStart = TimeLimit::clamped(offset + e.clip.timelineStart);
        clip->needsStillConversion = e.needsStillConversion;
        // A linked clip copied without its partners loses its link. Groups with two or more
        // entries get one fresh id per old one, so the copies are linked to each other and not to
        // the originals.
        if (!e.clip.linkGroup || groupCount[*e.clip.linkGroup] < 2) {
            clip->linkGroup.reset();
        } else {
            auto [it, made] = freshGroup.try_emplace(*e.clip.linkGroup, platform::Uuid());
            if (made) it->second = platform::Uuid::random();
            clip->linkGroup = it->second;
        }
        // The span uses the clamped start, and item and clip are added together so their indices
        // agree even after a skipped entry.
        items.push_back({e.lane, {clip->timelineStart, clip->timelineEnd()}});
        clips.push_back(std::move(*clip));
    }
    const std::vector<Target> chosen = targets(items, state, track);
    // Must come before apply, which takes the clips by move.
    for (const auto& c : clips) {
        result.clips.insert(c.id);
        if (c.needsStillConversion && c.stillImageURL) result.stillConversions.push_back({c.id, *c.stillImageURL});
    }
    apply(std::move(clips), chosen, state);
}

}  // namespace tavlen::ClipPasteLanding
