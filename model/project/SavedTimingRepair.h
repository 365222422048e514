#pragma once
// Puts right the saved times and speeds that a damaged or hand-edited project file can hold,
// so that the timeline opened from it is one the editor could have made: every clip lasts
// longer than 0 and plays at a speed the edits allow, nothing starts before 0, a rotation is
// within one turn, and the main track has no clip over its neighbour.
#include "model/timeline/TimelineState.h"

#include <string>
#include <vector>

namespace tavlen::SavedTimingRepair {

// The shortest source window a repaired clip gets, in seconds (the edits' own minimum).
inline constexpr double kLeastSourceDuration = 0.1;
// The seam slack within which neighbours count as touching, in seconds.
inline constexpr double kSeamTolerance = 0.001;

// Repairs `state` in place and gives one sentence per repaired value, in timeline order; an
// empty list when the file was sound. Runs on a decoded timeline whose numbers are already
// finite and within a day.
std::vector<std::string> repair(TimelineState& state);

}  // namespace tavlen::SavedTimingRepair
