/*
 * Runs the magnet before the lane colours, so colours are given to the timeline as the magnet left
 * it; finishEdit drops the moved count that settleMagnet returns.
 */
#include "model/project/TimelineEditRules.h"

#include "model/project/TimelineLoadRules.h"
#include "model/timeline/MainMagnet.h"

namespace tavlen::TimelineEditRules {

void finishEdit(TimelineState& edited, const TimelineState& before) {
    MainMagnet::settle(edited, before);
    TimelineLoadRules::assignLaneColors(edited);
}

int settleMagnet(TimelineState& edited, const TimelineState& before) { return MainMagnet::settle(edited, before); }

void assignLaneColors(TimelineState& edited) { TimelineLoadRules::assignLaneColors(edited); }

}  // namespace tavlen::TimelineEditRules
