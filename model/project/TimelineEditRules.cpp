#include "Tavlen/editor/project/TimelineEditRules.h"

#include "Tavlen/editor/project/TimelineLoadRules.h"
#include "Tavlen/editor/timeline/MainMagnet.h"

namespace tavlen::TimelineEditRules {

void finishEdit(TimelineState& edited, const TimelineState& before) {
    MainMagnet::settle(edited, before);
    TimelineLoadRules::assignLaneColors(edited);
}

int settleMagnet(TimelineState& edited, const TimelineState& before) { return MainMagnet::settle(edited, before); }

void assignLaneColors(TimelineState& edited) { TimelineLoadRules::assignLaneColors(edited); }

}  // namespace tavlen::TimelineEditRules
