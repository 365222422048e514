#pragma once
// A region of a clip's upright source picture turned into the clip's crop (and, to fill the
// canvas from inside it, a placement), and the framing report the AI reads back. Pure.
#include "model/timeline/ClipCrop.h"
#include "model/timeline/ClipPlacement.h"
#include "model/timeline/TimelineRect.h"
#include "mcp-kit/JSONValue.h"

#include <optional>

namespace tavlen {

struct EditClip;

struct AIRegionFraming {
    std::optional<ClipCrop> crop;
    std::optional<ClipPlacement> placement;
    bool replacesMotion = false;
    bool operator==(const AIRegionFraming&) const = default;
};

struct AIRegionRequest {
    TimelineRect region;
    bool fill = false;              // fit=fill: the canvas is filled from inside the region
    bool clearsRotationKeys = false;  // the same call clears the clip's keyframes
    double canvasWidth = 0;
    double canvasHeight = 0;
};

// Widens a fractional rectangle to whole source pixels.
TimelineRect snapToSourcePixels(const TimelineRect& rect, double sourceWidth, double sourceHeight);
// Throws AIToolError with the refusal when the region cannot frame the clip.
AIRegionFraming regionCrop(const AIRegionRequest& request, const EditClip& clip);
mcpkit::JSONValue regionJSON(const TimelineRect& rect);
mcpkit::JSONValue framingJSON(const EditClip& clip, const std::optional<TimelineRect>& requestedRegion,
                              double canvasWidth, double canvasHeight);

}  // namespace tavlen
