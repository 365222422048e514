#pragma once
// The timeline of a selection-only export: the selected clips alone, from time zero, with
// their lanes, the volumes, the looks over them, the canvas ratio and the frame rate.
#include "model/timeline/TimelineState.h"

#include <set>

namespace tavlen {

TimelineState selectionTimeline(const TimelineState& source, const std::set<platform::Uuid>& clipIDs);

}  // namespace tavlen
