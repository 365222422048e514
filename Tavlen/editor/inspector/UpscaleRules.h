#pragma once
// The texts of a clip's upscale section, free of widgets: which hint a clip that is not
// upscaled gets, and what an upscaled clip's record sums up (tier, date, cost, original).
#include "model/timeline/EditClip.h"

#include "core/media/PixelSize.h"

#include <optional>
#include <string>

namespace tavlen::UpscaleRules {

// The file jobs are found by: the record's original when the clip has one, else its source.
std::string originalKey(const EditClip& clip);

// The source's short side is below the canvas's; a clip without probed facts counts as below
// whenever the canvas has a size.
bool belowCanvas(const EditClip& clip, PixelSize canvas);
// "1920×1080".
std::string canvasText(PixelSize canvas);

// What the record keeps beside its original file.
struct Summary {
    std::string tier;                    // the tier's title (an unknown id as it is)
    std::optional<std::string> madeAt;   // as stored (ISO 8601)
    std::optional<double> credits, costUSD;
    std::optional<MediaSize> originalSize;
    std::string originalName;            // the original file's last path component
};
Summary summary(const ClipUpscaleRecord& record);
// The cost: "%@ credits" (looked up), else the dollars (formatUSD), else "—".
std::string costText(const Summary& summary);

}  // namespace tavlen::UpscaleRules
