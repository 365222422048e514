/*
 * Hands the timeline by reference to NonFiniteRepair and returns its answer.
 */
#include "Tavlen/editor/RepairNonFinite.h"

#include "Tavlen/editor/project/NonFiniteRepair.h"

namespace tavlen {

bool repairNonFinite(TimelineState& state) { return NonFiniteRepair::repair(state); }

}  // namespace tavlen
