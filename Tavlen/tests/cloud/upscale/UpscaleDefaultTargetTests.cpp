// The target an upscale starts on: the largest that fits the canvas and really enlarges the
// original, else 1080p.
#include "Tavlen/cloud/upscale/UpscaleDefaultTarget.h"
#include "Tavlen/cloud/upscale/UpscalePanelModel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlen;
using T = UpscaleTarget;

TEST(UpscaleDefaultTarget, TheLargestTargetThatFitsTheCanvasAndEnlargesTheOriginal) {
    struct Case {
        double width, height;  // the original's display size
        int canvas;            // the canvas's short side
        T target;
    };
    const Case cases[] = {
        {3840, 2160, 2160, T::p1080},  // nothing enlarges a 4K original
        {3840, 2160, 1080, T::p1080},
        {0, 0, 1440, T::p1440},        // an unknown size enlarges to whatever fits
        {0, 0, 720, T::p1080},         // nothing fits: 1080p all the same
        {1920, 1080, 2160, T::p2160},  // 1080 itself is no enlargement; 1440 and 2160 are
        {1080, 1920, 2160, T::p2160},
        {1920, 1080, 1080, T::p1080},
        {1920, 1080, 1440, T::p1440},
        {1280, 720, 1080, T::p1080},
        {1280, 720, 1439, T::p1080},   // 1440 needs the canvas to be at least as large
        {2560, 1440, 2160, T::p2160},
        {2560, 1440, 1440, T::p1080},
        {0.5, 0.5, 2160, T::p2160},    // below one pixel counts as unknown
        {std::nan(""), 1080, 2160, T::p2160},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(defaultUpscaleTarget(c.canvas, std::min(c.width, c.height)), c.target)
            << c.width << "×" << c.height << " on a " << c.canvas << " canvas";
        UpscalePanelModel model;
        model.originalInfo.displaySize = {c.width, c.height};
        model.canvasShortSide = c.canvas;
        EXPECT_EQ(defaultUpscaleTarget(model), c.target) << c.width << "×" << c.height << " on " << c.canvas;
    }
}
