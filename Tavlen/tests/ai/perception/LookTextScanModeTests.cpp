/*
 * Checks how many frames a text scan samples, from 3 up to 24, and that each falls in the middle
 * of an equal slice.
 */
#include "Tavlen/ai/perception/LookTextScanMode.h"
#include "Tavlen/media/perception/AIFrameSampler.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

TEST(LookTextScanMode, OneSampleAboutEveryTwoSecondsAtSliceMiddles) {
    struct Case {
        double start, end;
        int count;
        double every;
    } cases[] = {{0, 3, 3, 1}, {10, 17, 4, 1.75}, {0, 60, 24, 2.5}, {0, 600, 24, 25}, {0, 0.5, 3, 0.5 / 3}};
    for (const Case& c : cases) {
        // 10 to 17 s gives 4 slices of 1.75 s, the first sampled at 10.875; 60 s stops at 24
        // samples, 2.5 s apart.
        const int n = LookTextScanMode::sampleCount(c.start, c.end);
        EXPECT_EQ(n, c.count) << c.end - c.start;
        const auto times = AIFrameSampler::times(n, c.start, c.end);
        ASSERT_EQ(int(times.size()), n);
        EXPECT_NEAR(times.front(), c.start + c.every / 2, 1e-12);
        EXPECT_NEAR(times[1] - times[0], c.every, 1e-12);
    }
    const auto three = AIFrameSampler::times(3, 0, 3);
    EXPECT_EQ(three, (std::vector<double>{0.5, 1.5, 2.5}));
}

}  // namespace
}  // namespace tavlen
