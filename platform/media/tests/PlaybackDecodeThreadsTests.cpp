// How many decoder threads playback gives a source, by its picture size.
#include "platform/media/FrameRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::media::playbackDecodeThreads;

TEST(PlaybackDecodeThreads, GrowWithThePictureAndLeaveUnknownSizesToLibav) {
    struct Case {
        double width, height;
        int threads;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {640, 360, 1},    {1280, 720, 1},  // up to 720p: one
        {1281, 720, 2},   {1920, 1080, 2}, {1920, 1088, 2},
        {2560, 1440, 4},  {3840, 2160, 4}, {4096, 2160, 4},
        {7680, 4320, 0},  // beyond 4K: libav's choice
        {0, 0, 0},        {-640, 360, 0},  {std::nan(""), 360, 0}, {inf, 1, 0}, {1e300, 1e300, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(playbackDecodeThreads(c.width, c.height), c.threads) << c.width << "x" << c.height;
}
