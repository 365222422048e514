#pragma once
// Placing prepared clips on the tracks the AI asked for, one after the other: each clip lands
// through the import's landing rule (its own track when free there, else the next free
// candidate of its kind, a new lane as the last resort), and the clips of one call aimed at a
// new video or audio lane share that one lane. Pure operations on a timeline copy.
#include "model/rules/TrackDropTarget.h"
#include "model/timeline/EditClip.h"
#include "model/timeline/TimelineState.h"

#include <optional>
#include <vector>

namespace tavlen::AITimelineEdits {

struct PlannedClip {
    EditClip clip;
    bool isAudio = false;
    std::optional<TrackDropTarget> target;  // none lets the placement choose
    std::optional<double> start;            // none: the end of the target track
    bool separateSound = false;             // the clip's sound goes onto an audio lane of its own
};

// The latest end of the main track or of an existing lane; 0 for every other target.
double trackEnd(const std::optional<TrackDropTarget>& target, const TimelineState& state);

// Places the clips in order. With `ripple`, a clip given a start on the main track first pushes
// the main-track clips from that start on right by its length (with `includeLinked`, their
// linked partners move too).
void place(const std::vector<PlannedClip>& planned, bool ripple, bool includeLinked, TimelineState& state);

}  // namespace tavlen::AITimelineEdits
