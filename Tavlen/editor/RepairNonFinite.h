#pragma once
// Puts a default in place of every number that is not finite in a whole timeline handed in
// from outside the edit road (commit, replaceState), so that it can neither reach the saved
// file nor make every later save fail.
#include "Tavlen/editor/timeline/TimelineState.h"

namespace tavlen {

// Gives whether anything was repaired. Lists without a damaged number stay shared.
bool repairNonFinite(TimelineState& state);

}  // namespace tavlen
