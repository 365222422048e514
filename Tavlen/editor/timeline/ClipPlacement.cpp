/*
 * Writes a clip's placement to JSON and reads it back.
 */
#include "Tavlen/editor/timeline/ClipPlacement.h"

namespace tavlen {

json::Json ClipPlacement::toJson() const {
    json::Json j = json::Json::object();
    j["centerX"] = json::finite(centerX, "centerX");
    j["centerY"] = json::finite(centerY, "centerY");
    j["width"] = json::finite(width, "width");
    j["height"] = json::finite(height, "height");
    return j;
}

ClipPlacement ClipPlacement::fromJson(const json::Json& j) {
    json::requireObject(j, "a placement");
    ClipPlacement p;
    // Centre and size are fractions of the canvas, so the fallbacks 0.5 and 1.0 describe a centred
    // box exactly as large as the canvas.
    p.centerX = json::finiteOr(j, "centerX", 0.5);
    p.centerY = json::finiteOr(j, "centerY", 0.5);
    p.width = json::finiteOr(j, "width", 1.0);
    p.height = json::finiteOr(j, "height", 1.0);
    return p;
}

}  // namespace tavlen
