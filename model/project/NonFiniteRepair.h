#pragma once
// Puts each field's default in place of a number that isn't finite (NaN, infinity), so a
// timeline with one damaged value saves, reopens and never reaches a file with a hole.
// The one rule for such numbers: the edit entry repairs the state it commits, and every
// save repairs what it encodes.
#include "model/timeline/TimelineRowHeights.h"
#include "model/timeline/TimelineState.h"

namespace tavlen {

// Repairs every number of the state: its own, its lanes' and clips' (placement, crop,
// keyframes, volume curve, markers, sound scene, media facts), looks, shapes, text
// overlays (style, animation, rolling number), ruler markers and the subtitle records
// (documents of the track and of its translation, layouts, burn-in style, highlight).
// Gives whether anything changed.
bool repairNonFinite(TimelineState& state);
// Drops lane heights that are not finite and clears such a main or uniform height.
bool repairNonFinite(TimelineRowHeights& heights);

namespace NonFiniteRepair {
// The same as repairNonFinite(state), under its earlier name.
bool repair(TimelineState& state);
}  // namespace NonFiniteRepair

}  // namespace tavlen
