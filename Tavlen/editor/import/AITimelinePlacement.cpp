/*
 * Puts prepared clips on the timeline one at a time, so each clip meets the lanes and track ends
 * left by the clips before it. A target and a start are settled first, room is made on the main
 * track if asked, then the import's landing rule picks a lane and stores the clip there.
 */
#include "Tavlen/editor/import/AITimelinePlacement.h"

#include "model/edits/AITimelineEdits.h"
#include "Tavlen/editor/import/MediaImportLanding.h"

#include <algorithm>

namespace tavlen::AITimelineEdits {

namespace {

using Kind = TrackDropTarget::Kind;

// The clips need not be sorted by end; an empty list gives 0.
double latestEnd(const SharedList<EditClip>& clips) {
    double end = 0;
    for (const EditClip& c : clips) end = std::max(end, c.timelineEnd());
    return end;
}

}  // namespace

double trackEnd(const std::optional<TrackDropTarget>& target, const TimelineState& state) {
    if (!target) return 0;
    auto laneEnd = [&](const SharedList<EditLane>& lanes) {
        if (target->index < 0 || target->index >= static_cast<std::int64_t>(lanes.size())) return 0.0;
        return latestEnd(lanes[static_cast<std::size_t>(target->index)].clips);
    };
    switch (target->kind) {
        case Kind::main: return latestEnd(state.mainClips);
        case Kind::overlay: return laneEnd(state.overlayTracks);
        case Kind::audio: return laneEnd(state.audioTracks);
        default: return 0;
    }
}

void place(const std::vector<PlannedClip>& planned, bool ripple, bool includeLinked, TimelineState& state) {
    // The lanes that clips aimed at "a new lane" opened in this call.
    std::optional<std::int64_t> videoLane, audioLane;
    for (const PlannedClip& p : planned) {
        std::optional<TrackDropTarget> target = p.target;
        // An audio clip without a target stays without one, so with no start given it begins at 0.
        if (!target && !p.isAudio) target = TrackDropTarget::main();
        // Swapping in the real lane lets trackEnd see it: clips of 3 s and 2 s with no start, both
        // aimed at a new video lane, start at 0 and 3.
        if (target && target->kind == Kind::newOverlayTop && videoLane) target = TrackDropTarget::overlay(*videoLane);
        if (target && target->kind == Kind::newAudioBottom && audioLane) target = TrackDropTarget::audio(*audioLane);

        const double start = p.start ? *p.start : trackEnd(target, state);
        EditClip clip = p.clip;
        const double length = clip.timelineDuration();
        // The push comes before the landing is computed, which then finds the freed stretch empty.
        if (p.start && ripple && target && target->kind == Kind::main)
            AITimelineEdits::ripple(state, start, length, {}, includeLinked);

        const std::vector<MediaImportLanding> landing =
            MediaImportLanding::landings({MediaImportItem{length, p.isAudio}}, target, start, state);
        // The id is copied before the clip is moved away.
        const platform::Uuid id = clip.id;
        MediaImportLanding::place({std::move(clip)}, landing, state);
        if (p.separateSound && !p.isAudio) state.detachAudio(id);

        if (landing.empty()) continue;
        const Kind landed = landing.front().target.kind;
        // A new lane is appended, so its index is the last one.
        if (p.target && p.target->kind == Kind::newOverlayTop && landed == Kind::newOverlayTop && !state.overlayTracks.empty())
            videoLane = static_cast<std::int64_t>(state.overlayTracks.size()) - 1;
        if (p.target && p.target->kind == Kind::newAudioBottom && landed == Kind::newAudioBottom && !state.audioTracks.empty())
            audioLane = static_cast<std::int64_t>(state.audioTracks.size()) - 1;
    }
}

}  // namespace tavlen::AITimelineEdits
