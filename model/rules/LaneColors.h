#pragma once
// Which palette entry a track's blocks and header take, and the fixed tints of text
// and look blocks.

#include "model/timeline/TrackSlot.h"

namespace tavlen {

struct TimelineState;

// A colour as hue, saturation, brightness and opacity, each 0...1.
struct HSBColor {
    double hue = 0;
    double saturation = 0;
    double brightness = 0;
    double opacity = 1;
    friend bool operator==(const HSBColor&, const HSBColor&) = default;
};

namespace LaneColors {

inline constexpr HSBColor textBlockTint{0.58, 0.14, 0.66, 1};
inline constexpr HSBColor lookBlockTint{0.7, 0.42, 0.62, 1};

// The main track is 0; a lane without a stored index counts from its position (overlay
// i + 1, audio i); a slot that names no lane is 0.
int colorIndex(const TimelineState& state, TrackSlot slot);

// Gives every lane without an index the smallest free one; overlay lanes never get 0,
// the main track's colour. Run whenever an edited timeline is installed.
void assignMissing(TimelineState& state);

}  // namespace LaneColors
}  // namespace tavlen
