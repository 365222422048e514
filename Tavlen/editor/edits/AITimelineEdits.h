#pragma once
// Edits that the AI tools and the project's playhead commands share: cutting clips in two
// at one time, and placing prepared clips on chosen tracks.

#include "Tavlen/editor/timeline/TimelineState.h"

#include <unordered_set>
#include <vector>

namespace tavlen::AITimelineEdits {

struct PlannedClip {
    EditClip clip;
    bool isAudio = false;
    TrackSlot target = TrackSlot::main();
    double start = 0;
    bool separateSound = false;  // the clip's sound goes onto an audio lane of its own
};

// Cuts every listed clip that holds `at` more than 1 ms inside it, then regroups the link
// groups of the cut clips. Returns the ids of the new tail pieces.
std::vector<platform::Uuid> split(const std::unordered_set<platform::Uuid>& clipIDs, double at, TimelineState& state);
std::vector<platform::Uuid> split(const std::vector<platform::Uuid>& clipIDs, double at, TimelineState& state);

// Places the clips at their starts. A main-track clip goes into track order at its start;
// with `ripple` the main-track clips at or after that start move later by its length, and
// with `moveLinked` their linked partners on the lanes move with them. A lane clip goes
// onto its target lane when that lane is free there, else onto the first free lane or a
// new one.
void place(const std::vector<PlannedClip>& planned, TimelineState& state, bool ripple, bool moveLinked);

}  // namespace tavlen::AITimelineEdits
