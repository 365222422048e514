#pragma once
// Where a box on a clip's upright source picture lands on the canvas, through the clip's crop,
// flips, placement and rotation: the place a blur or mosaic shape must cover to hide
// burned-in text.
#include "model/timeline/EditClip.h"

#include <optional>

namespace tavlen {

// None when the box is cropped away or falls outside the canvas.
std::optional<TimelineRect> textCoverBox(const TimelineRect& sourceBox, const EditClip& clip, double canvasWidth,
                                         double canvasHeight);

}  // namespace tavlen
