/*
 * Copies timeline items picked by id into a timeline state that the caller owns. duplicateTargets
 * sorts the ids into one set per item kind, and duplicateItems packs those sets into a clipboard
 * payload, picks a time and a lane, and lands the payload in the same state. The payload is taken
 * before a lane is added, so it reflects the timeline as it was passed in. A refusal can come
 * after the state has been changed, so it is worth keeping only on a normal return.
 */
#include "Tavlen/ai/clip/AIDuplicateItems.h"

#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIToolResult.h"

#include <algorithm>

namespace tavlen::AIClipEdit {

// The sets drop repeats, so a clip that is named twice, or named and also linked to another named
// clip, is listed once. The first unknown id ends the call and no targets are returned.
DuplicateTargets duplicateTargets(const std::vector<platform::Uuid>& ids, const TimelineState& state, bool includeLinked) {
    DuplicateTargets targets;
    for (const platform::Uuid& id : ids) {
        const std::optional<AIItemKind> kind = findTimelineItem(id, state);
        if (!kind) throw AIToolError("Nothing in the project has that id. Call get_timeline for current ids.");
        switch (*kind) {
            case AIItemKind::clip:
                targets.clips.insert(id);
                if (includeLinked)
                    for (const platform::Uuid& linked : state.linkedClipIDs(id)) targets.clips.insert(linked);
                break;
            case AIItemKind::text: targets.texts.insert(id); break;
            case AIItemKind::filter: targets.filters.insert(id); break;
            case AIItemKind::shape: targets.shapes.insert(id); break;
            case AIItemKind::cue: targets.cues.insert(id); break;
        }
    }
    return targets;
}

TimelinePasteResult duplicateItems(const DuplicateTargets& targets, TimelineState& state, std::optional<double> start,
                                   const std::optional<std::string>& track) {
    const std::optional<TimelineClipboardPayload> payload =
        TimelineClipboardPayload::make(state, targets.clips, targets.shapes, targets.texts, targets.cues, targets.filters);
    if (!payload || payload->isEmpty()) throw AIToolError("There is nothing to duplicate in those ids.");
    const double end = payload->latestEnd().value_or(0);

    std::optional<TimelinePasteTarget> target;
    std::optional<TrackSlot> madeLane;
    if (track) {
        const TrackDropTarget aim = parseAITrack(*track, state);
        using K = TrackDropTarget::Kind;
        switch (aim.kind) {
            case K::main: target = TimelinePasteTarget::track(TrackSlot::main()); break;
            case K::overlay: target = TimelinePasteTarget::track(TrackSlot::overlay(static_cast<int>(aim.index))); break;
            case K::audio: target = TimelinePasteTarget::track(TrackSlot::audio(static_cast<int>(aim.index))); break;
            // New lanes go at the end of their list, which keeps the indexes of existing lanes
            // valid. With two overlay lanes already there, the made one gets index 2.
            case K::newOverlayTop:
                state.overlayTracks.push_back(EditLane{});
                madeLane = TrackSlot::overlay(static_cast<int>(state.overlayTracks.size()) - 1);
                target = TimelinePasteTarget::track(*madeLane);
                break;
            case K::newAudioBottom:
                state.audioTracks.push_back(EditLane{});
                madeLane = TrackSlot::audio(static_cast<int>(state.audioTracks.size()) - 1);
                target = TimelinePasteTarget::track(*madeLane);
                break;
            case K::insertOverlay:
            case K::insertAudio: throw AIToolError("track must be V1, V2…, A1, A2…, new_video or new_audio.");
        }
    }
    // Without a start, copies of items that end at 12.5 s land at 12.5; a start of -3 lands at 0.
    const double landing = std::max(0.0, start.value_or(end));
    TimelinePasteResult result = TimelinePasteLanding::land(*payload, state, landing, target);
    // A lane made for copies that went elsewhere (texts, shapes) is not left behind empty.
    if (madeLane) {
        // The index is checked against the current size because landing has worked on the same
        // state in between. This runs before the empty-result test below.
        auto& lanes = madeLane->kind == TrackSlot::Kind::overlay ? state.overlayTracks : state.audioTracks;
        const auto at = static_cast<std::size_t>(madeLane->index);
        if (at < lanes.size() && lanes[at].clips.empty()) lanes.erase(at);
    }
    if (result.isEmpty()) throw AIToolError("Orvik could not place the copies.");
    return result;
}

}  // namespace tavlen::AIClipEdit
