#pragma once
// Writing a resolved drag into a timeline: every member moves by the resolution's offset;
// with the magnet the moving main-track clips take their insertion place in track order
// (the magnet then packs the track), and a same-track push moves the dragged clip into
// the gap and the track's later clips on by the push.

#include "Tavlen/editor/rules/ClipDragPlan.h"

namespace tavlen {

struct TimelineState;

void applyClipDrag(TimelineState& state, const ClipDragPlan& plan, const DragResolution& resolution, bool magnet);

}  // namespace tavlen
