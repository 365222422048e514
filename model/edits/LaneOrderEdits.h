#pragma once
// Moving a whole lane (its id, clips, hidden flag, colour and volume) to another place among
// the lanes of its group.

#include "model/rules/LaneReorder.h"

namespace tavlen {

struct TimelineState;

namespace LaneOrderEdits {

// Takes the lane at `from` and inserts it at `to`, limited to the lanes that remain; a `from`
// outside the lanes changes nothing.
void moveLane(TimelineState& state, TimelineLaneGroup group, int from, int to);

}  // namespace LaneOrderEdits
}  // namespace tavlen
