#pragma once
// Where imported files land: for each item a track and a start, laid end to end from the drop
// time, on the preferred track when it is free there and otherwise on the next free candidate
// of the item's kind (a new lane as the last resort); and the placement of the clips made for
// them. Pure functions of the timeline state, on the main thread.
#include "model/rules/TrackDropTarget.h"
#include "model/timeline/EditClip.h"
#include "model/timeline/TimelineState.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tavlen {

struct MediaImportItem {
    double duration = 0;
    bool isAudio = false;
    bool operator==(const MediaImportItem&) const = default;
};

struct ClipSpan {
    double start = 0, end = 0;
    bool operator==(const ClipSpan&) const = default;
};

struct MediaImportLanding {
    double start = 0;
    double duration = 0;  // never below 0.1
    TrackDropTarget target;
    bool operator==(const MediaImportLanding&) const = default;

    static std::vector<MediaImportLanding> landings(const std::vector<MediaImportItem>& items,
                                                    std::optional<TrackDropTarget> target, double at,
                                                    const TimelineState& state);
    // Pairs clips and landings by position, up to the shorter list.
    static void place(std::vector<EditClip> clips, const std::vector<MediaImportLanding>& landings, TimelineState& state);
    // Main-track landings moved to where the magnetic main track packs them.
    static std::vector<MediaImportLanding> packedOnMainTrack(const std::vector<MediaImportLanding>& landings,
                                                            const TimelineState& state);

    // The timeline's candidate targets per kind of item, the new-lane target last.
    static std::vector<TrackDropTarget> videoDropTargets(const TimelineState& state);
    static std::vector<TrackDropTarget> audioDropTargets(const TimelineState& state);
    static std::vector<ClipSpan> spans(const TimelineState& state, const TrackDropTarget& target);
    // Appends to the lane with that id and keeps its clips sorted by start; no such lane: nothing.
    static void appendClip(TimelineState& state, EditClip clip, const platform::Uuid& lane, bool audio);
};

}  // namespace tavlen
