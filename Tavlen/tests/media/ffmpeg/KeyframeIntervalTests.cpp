/*
 * Checks the keyframe interval in two ways: measured from fixture movies within a time window, and
 * computed from hand-written samples, where the rules can be pinned down without opening a file.
 */
#include "Tavlen/tests/media/MediaFixtures.h"

#include "Tavlen/media/ffmpeg/KeyframeInterval.h"

#include <gtest/gtest.h>

using namespace tavlen;

TEST(KeyframeInterval, MeasuredOnRealFiles) {
    const auto& f = mediatest::fixtures();
    EXPECT_EQ(measureKeyframeInterval(f.intra, 60), 0.0);
    auto gop = measureKeyframeInterval(f.gop, 60);
    ASSERT_TRUE(gop);
    EXPECT_NEAR(*gop, 8.0, 1e-6);
    // A window that ends before the second keyframe measures up to the last sample read.
    auto shortWindow = measureKeyframeInterval(f.gop, 1.0);
    ASSERT_TRUE(shortWindow);
    EXPECT_NEAR(*shortWindow, 0.9, 1e-6);
    EXPECT_FALSE(measureKeyframeInterval(f.audioOnly, 60));
    EXPECT_FALSE(measureKeyframeInterval(f.still, 60));
    EXPECT_FALSE(measureKeyframeInterval(f.folder / "missing.mp4", 60));
}

TEST(KeyframeInterval, RulesOverSamples) {
    struct Case {
        std::vector<KeyframeSample> samples;
        std::optional<double> expected;
    };
    // Each sample is a time and a keyframe flag. The widest gap between keyframes wins (2 to 10
    // gives 8), but samples that are all keyframes give 0, and with fewer than two keyframes the
    // span to the last sample counts.
    const Case cases[] = {
        {{}, std::nullopt},
        {{{0, true}, {1, true}}, 0.0},
        {{{0, true}, {2, true}, {10, true}, {5, false}}, 0.0 + 8.0},
        {{{0, true}, {30, false}, {59.9, false}}, 59.9},
        {{{0, false}, {3, false}}, 3.0},
        {{{4, true}, {4, false}}, 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(keyframeIntervalOf(c.samples), c.expected);
}
