/*
 * Turns seconds into counts of 1/600 s and grabs single video frames at such times. A grab reports
 * the time asked for, the time of the frame it got and whether it needed the tolerance to find
 * one. The fixture video has 24 frames per second, which the expected times rest on.
 */
#include "Tavlen/media/audio/NativeSourceFrameSample.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/media/MediaAsset.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tavlen;

TEST(NativeSourceFrameSample, RequestedTimes) {
    // 1.001 s is 600.6 ticks, so it becomes 601 and is marked rounded. A negative time becomes 0
    // without that mark, while NaN and counts too large for the type are invalid.
    struct Case {
        double seconds;
        std::int64_t value;
        bool valid, rounded;
    } cases[] = {{1.0, 600, true, false}, {1.001, 601, true, true}, {-2, 0, true, false},
                 {std::numeric_limits<double>::quiet_NaN(), 0, false, false}, {1e300, 0, false, false},
                 // The largest counts a signed 64-bit value holds, and the first it does not.
                 {9.21e18 / 600, 9210000000000000000, true, false}, {9223372036854775808.0 / 600, 0, false, false}};
    for (const Case& c : cases) {
        const SampleTime t = SampleTime::fromSeconds(c.seconds);
        EXPECT_EQ(t.valid, c.valid) << c.seconds;
        if (!c.valid) continue;
        EXPECT_EQ(t.value, c.value) << c.seconds;
        EXPECT_EQ(t.rounded, c.rounded) << c.seconds;
        EXPECT_EQ(t.timescale, 600);
    }
}

TEST(NativeSourceFrameSample, ExactFrameThenTheToleranceFallback) {
    const auto& media = mediatest::fixtures();
    const auto exact = NativeSourceFrameSample::grab(media.h264Audio, 0.5, 0);
    EXPECT_FALSE(exact.image.isNull());
    EXPECT_EQ(exact.image.size(), QSize(320, 240));
    EXPECT_EQ(exact.requestedTime.value, 300);
    EXPECT_FALSE(exact.usedToleranceFallback);
    EXPECT_EQ(exact.usedTolerance.value, 0);
    // The frame on display at 0.5 s may start earlier, but by less than one frame's length.
    EXPECT_LE(exact.actualTime.seconds(), 0.5);
    EXPECT_GT(exact.actualTime.seconds(), 0.5 - 1.0 / 24);

    // Just past the last frame's display time: only the tolerant request finds it.
    const auto late = NativeSourceFrameSample::grab(media.h264Audio, 1.01, 0.1);
    EXPECT_FALSE(late.image.isNull());
    EXPECT_TRUE(late.usedToleranceFallback);
    // 0.1 s is 60 ticks. The request at tick 606 lies 31 past the last frame at tick 575 (23/24
    // s), so the tolerance reaches it.
    EXPECT_EQ(late.usedTolerance.value, 60);
    EXPECT_NE(late.actualTime, late.requestedTime);
    EXPECT_NEAR(late.actualTime.seconds(), 23.0 / 24, 1.0 / 600);

    // A tolerance of 0 or less is 0.001 s; a time far beyond the video fails.
    EXPECT_THROW(NativeSourceFrameSample::grab(media.h264Audio, 5, 0), platform::media::MediaReadError);
    // A source without a picture and a missing file raise the same error type as a time past the
    // end.
    EXPECT_THROW(NativeSourceFrameSample::grab(media.audioOnly, 0.5, 0.1), platform::media::MediaReadError);
    EXPECT_THROW(NativeSourceFrameSample::grab(media.folder / "missing.mp4", 0.5, 0.1), platform::media::MediaReadError);
    // The rotated source comes upright.
    const auto upright = NativeSourceFrameSample::grab(media.rotated, 0.2, 0.02);
    EXPECT_EQ(upright.image.size(), QSize(90, 160));
}
