#pragma once
// What every undoable edit runs on the edited copy before it lands. Kept in a plain C++
// file: the magnet's header uses a name that Qt's keyword macros would break.
#include "model/timeline/TimelineState.h"

namespace tavlen::TimelineEditRules {

// Settles the magnetic main track against `before`, then gives overlay lanes (colour 0
// held back) and audio lanes without a colour the smallest free one.
void finishEdit(TimelineState& edited, const TimelineState& before);
// The two halves, for callers that run the linkage between them: the magnet (giving how
// many main-track clips it moved by more than 0.5 ms), then the lane colours.
int settleMagnet(TimelineState& edited, const TimelineState& before);
void assignLaneColors(TimelineState& edited);

}  // namespace tavlen::TimelineEditRules
