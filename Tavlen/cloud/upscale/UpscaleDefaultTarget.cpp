/*
 * Walks the candidate targets against the canvas and the original's short side; the model overload
 * only supplies those two numbers.
 */
#include "Tavlen/cloud/upscale/UpscaleDefaultTarget.h"

#include "Tavlen/cloud/upscale/UpscalePanelModel.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

UpscaleTarget defaultUpscaleTarget(int canvasShortSide, double originalShortSide) {
    std::optional<UpscaleTarget> largest;
    for (UpscaleTarget target : allUpscaleTargets) {
        const int side = rawValue(target);
        if (canvasShortSide < side) continue;
        // A NaN short side counts as unknown, like one below 1.
        const bool unknown = !(originalShortSide >= 1);
        // The last passing target wins, so the list must ascend. With an original of 1080, side
        // 1080 gives 1 and is skipped, 2160 gives 2.
        if (unknown || side / originalShortSide > 1.0001) largest = target;
    }
    return largest.value_or(UpscaleTarget::p1080);
}

UpscaleTarget defaultUpscaleTarget(const UpscalePanelModel& model) {
    const MediaSize& size = model.originalInfo.displaySize;
    // Portrait 1080x1920 and landscape 1920x1080 both pass 1080; a zero side counts as unknown.
    return defaultUpscaleTarget(model.canvasShortSide, std::min(size.width, size.height));
}

}  // namespace tavlen
