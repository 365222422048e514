#pragma once
// Ready cover values for burned-in text found by the text scan: where a blur or mosaic shape
// must go on the canvas, and when, to hide the subtitle band or a fixed mark of a clip.
#include "Tavlen/media/perception/AITextCover.h"
#include "Tavlen/media/perception/AITextRegions.h"
#include "mcp-kit/JSONValue.h"

#include <functional>

namespace tavlen {

namespace AITextCoverAdvice {

// "x", "y" (centre), "width", "height" of the box grown by `margin` and kept on the canvas.
mcpkit::JSONValue::Object coverValue(const TimelineRect& canvasBox, double margin);

// Adds "cover" to the band and to each fixed text that maps onto the canvas, and "cover_hint"
// when any cover was written.
void addCoverAdvice(mcpkit::JSONValue::Object& answer, const AITextRegions::Report& report, const EditClip& clip,
                    const std::function<double(double)>& timelineTime, double canvasWidth, double canvasHeight);

}  // namespace AITextCoverAdvice

}  // namespace tavlen
