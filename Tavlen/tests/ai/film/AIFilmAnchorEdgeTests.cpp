// The quantities an anchor's edge is judged by: the source half frame, the edge time on the
// 1/600 grid and the tolerance a fallback read may have used.
#include "Tavlen/ai/film/AIFilmSourceAnchors.h"
#include "Tavlen/media/audio/NativeSourceFrameSample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace Capture = tavlen::AIFilmProductionCapture;
using tavlen::SampleTime;

// The expected value is half a frame's length times the size of the speed, held at 0.0001 or more:
// speed 2 at 30 fps gives 0.5 / 30 * 2 = 1/30 s of source.
TEST(AIFilmAnchorEdges, SourceHalfFrameScalesWithTheSpeedButNeverReachesZero) {
    struct Row {
        double speed;
        int frameRate;
        double expected;
    };
    const Row rows[] = {
        {1, 24, 1.0 / 48},
        {2, 30, 1.0 / 30},
        {0.5, 60, 1.0 / 240},
        {-2, 30, 1.0 / 30},                // a reversed speed counts by its size
        {0.00001, 24, 0.5 / 24 * 0.0001},  // slower than 0.0001 is held at it
        {0, 30, 0.5 / 30 * 0.0001},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "speed " << row.speed << " at " << row.frameRate << " fps");
        EXPECT_DOUBLE_EQ(Capture::sourceHalfFrame(row.speed, row.frameRate), row.expected);
    }
    // NaN has to come through as NaN; a plain maximum with the lower bound could turn it into a
    // usable-looking number.
    EXPECT_TRUE(std::isnan(Capture::sourceHalfFrame(std::nan(""), 30)));
}

// An edge maps to sourceStart + (edge - timelineStart) * speed, clamped at zero, then to ticks of
// 1/600 s. Speed 2 from source 5 gives 5 + 0.5 * 2 = 6 s, or 3600 ticks.
TEST(AIFilmAnchorEdges, EdgeTimesLandOnTheNearestSixHundredthHalvesAwayFromZero) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        double sourceStart, speed, timelineStart, edge;
        bool valid;
        std::int64_t ticks;
        // Set when the time did not fall exactly on a tick; a time clamped to zero counts as
        // exact.
        bool rounded;
    };
    // The last row fails on range: 1e17 * 600 = 6e19 is past the largest 64-bit integer, about
    // 9.2e18.
    const Row rows[] = {
        {"on the grid", 0.5, 1, 0, 29.0 / 30, true, 880, true},  // 29/30 + 0.5 is not exactly 880/600 in doubles
        {"a whole second", 1, 1, 4, 4, true, 600, false},
        {"speed 2 from source 5", 5, 2, 10, 10.5, true, 3600, false},
        {"half a tick rounds up", 0, 1, 0, 1.0 / 1200, true, 1, true},
        {"a third of a tick rounds down", 0, 1, 0, 1.0 / 1800, true, 0, true},
        {"before the source start clamps to zero", 0, 1, 2, 1, true, 0, false},
        {"a reversed speed below zero clamps to zero", 0.1, -1, 0, 1, true, 0, false},
        {"not finite", 0, 1, 0, inf, false, 0, false},
        {"not a number", std::nan(""), 1, 0, 0, false, 0, false},
        {"beyond 64-bit ticks", 1e17, 1, 0, 0, false, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SampleTime q = Capture::quantizedEdge(row.sourceStart, row.speed, row.timelineStart, row.edge);
        EXPECT_EQ(q.valid, row.valid);
        // An invalid time promises nothing about its other members.
        if (!row.valid) continue;
        EXPECT_EQ(q.timescale, 600);
        EXPECT_EQ(q.value, row.ticks);
        EXPECT_EQ(q.rounded, row.rounded);
    }
}

TEST(AIFilmAnchorEdges, AFallbackMaySearchHalfAFrameButAtLeastAMillisecond) {
    struct Row {
        const char* name;
        double halfFrame;
        bool fallback;
        std::int64_t ticks;  // on 1/600
    };
    // The limit is the larger of the half frame and 0.001 s, rounded up to a whole tick: 0.001 *
    // 600 = 0.6 becomes 1.
    const Row rows[] = {
        {"no fallback allows none", 1.0 / 48, false, 0},
        {"1/48 s is 12.5 ticks, rounded up", 1.0 / 48, true, 13},
        {"1/60 s is 10 ticks", 1.0 / 60, true, 10},
        {"a tiny half frame allows 0.001 s, one tick", 1e-6, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SampleTime limit = Capture::toleranceLimit(row.halfFrame, row.fallback);
        EXPECT_TRUE(limit.valid);
        // Converted to 1/600 s first, so the limit may use another timescale.
        EXPECT_EQ(limit.value * 600 / limit.timescale, row.ticks);
        // Integer division drops a remainder, so this makes sure the limit was a whole number of
        // ticks.
        EXPECT_EQ(limit.value * 600 % limit.timescale, 0);
    }
}

}  // namespace
