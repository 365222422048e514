#pragma once
// Puts right the saved times and speeds that a damaged or hand-edited project file can hold,
// so that the timeline opened from it is one the editor could have made: every clip lasts
// longer than 0 and plays at a speed the edits allow, nothing starts before 0, and the main
// track has no clip over its neighbour. A rotation opens as saved, however many turns it holds.
#include "model/timeline/TimelineState.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlen::SavedTimingRepair {

// The shortest source window a repaired clip gets, in seconds (the edits' own minimum).
inline constexpr double kLeastSourceDuration = 0.1;
// The seam slack within which neighbours count as touching, in seconds.
inline constexpr double kSeamTolerance = 0.001;

// How long the media a clip's URL names plays, as a probe of the file finds it; nothing when
// the file is missing or no media.
using ProbedLength = std::function<std::optional<double>(const std::string& url)>;

// How far a saved media length may run past the probed one: probes of one file differ so much.
inline constexpr double kProbeSlack = 0.05;

// Repairs `state` in place and gives one sentence per repaired value, in timeline order; an
// empty list when the file was sound. Runs on a decoded timeline whose numbers are already
// finite and within 100 hours. With `probed`, a clip's saved media lengths (its media facts'
// duration, its sound's length) are held to what its file really plays first, and its source
// window to that; without it, or for a file no probe reads, the saved facts judge the window.
std::vector<std::string> repair(TimelineState& state, const ProbedLength& probed = {});

// The rules of one clip on their own: what a clip that came from outside (a paste another
// program filled) is held to before it lands, so that the project it lands in opens again with
// nothing to put right. With `probed`, its media lengths are held to what its file plays first,
// as the reader does; without it its saved facts judge its window. Whether any value changed.
bool holdClip(EditClip& clip, const ProbedLength& probed = {});

}  // namespace tavlen::SavedTimingRepair
