#pragma once
// Puts each field's default in place of a number that isn't finite (NaN, infinity), so a
// timeline with one damaged value can still be saved and closed.
#include "Tavlen/editor/timeline/TimelineState.h"

namespace tavlen::NonFiniteRepair {

// Repairs the timeline's own numbers and those of its lanes, clips (placement, crop,
// keyframes, volume curve, markers, sound scene, media facts), looks, shapes, text
// overlays, ruler markers and the subtitle records (documents, layouts, burn-in style,
// highlight). Gives whether anything changed. Numbers deeper inside lenient records
// (text styles, animations) are left to the save, which writes them as null.
bool repair(TimelineState& state);

}  // namespace tavlen::NonFiniteRepair
