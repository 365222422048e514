// The project frame grid: which frames a clip shows, and the sample times an output review and
// a seam review must look at, over tables of spans.
#include "Tavlen/ai/film/AIFilmFrameGrid.h"

#include "model/timeline/EditClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tavlen::AIFilmProductionEvidence;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Takes the timeline values first and puts them into the order of the span's fields. Speed and
// source start come last because most rows leave them at 1 and 0.
ClipFrameSpan span(double timelineStart, double sourceDuration, int frameRate, double speed = 1,
                   double sourceStart = 0) {
    return {sourceStart, sourceDuration, speed, timelineStart, frameRate};
}

// The size check leaves this helper early, so the loops never index past the shorter list. The
// order check is strict, which means a time listed twice fails as well.
void expectTimes(const std::vector<double>& actual, const std::vector<double>& expected, const std::string& name) {
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << name << " #" << i;
    for (std::size_t i = 1; i < actual.size(); ++i) EXPECT_LT(actual[i - 1], actual[i]) << name << " is not ascending";
}

// The used bounds are timeline seconds, but the output times are source seconds. Rows without used
// frames expect no output times either.
struct UsedFramesCase {
    std::string name;
    ClipFrameSpan span;
    std::optional<std::pair<double, double>> used;
    std::vector<double> outputTimes;  // source times
};

// Samples lie 0, 0.25, 0.5, 1, 1.5 and 2 seconds after the first frame and the same half-second
// steps before the last, snapped to frames, clamped and without repeats. The first row covers
// frames 300 to 314: 0.25 s is 7.5 frames and gives frame 308, while the other offsets end on 300
// or 314. In the speed 2 row, timeline time 47/24 becomes source time 5 + 2 × 47/24. In the last
// row every input is finite, but the computed end is not.
TEST(AIFilmFrameGrid, UsedFramesAndOutputSampleTimes) {
    const std::vector<UsedFramesCase> cases = {
        // Offsets of a second or more clamp to the ends, so only three times are left.
        {"half a second at 30 fps", span(10, 0.5, 30), std::pair{10.0, 314.0 / 30},
         {0, 308.0 / 30 - 10, 314.0 / 30 - 10}},
        {"starts between two frames", span(10.01, 3, 24), std::pair{241.0 / 24, 312.0 / 24},
         {241.0 / 24 - 10.01, 247.0 / 24 - 10.01, 253.0 / 24 - 10.01, 264.0 / 24 - 10.01, 265.0 / 24 - 10.01,
          276.0 / 24 - 10.01, 277.0 / 24 - 10.01, 288.0 / 24 - 10.01, 289.0 / 24 - 10.01, 300.0 / 24 - 10.01,
          312.0 / 24 - 10.01}},
        {"ends on a frame boundary", span(11, 1, 30), std::pair{11.0, 359.0 / 30},
         {0, 338.0 / 30 - 11, 344.0 / 30 - 11, 345.0 / 30 - 11, 359.0 / 30 - 11}},
        // 31/30 × 30 rounds up past 31, so the first guess of the last frame starts at the end.
        {"end whose product with the rate rounds up", span(0, 31.0 / 30, 30), std::pair{0.0, 1.0},
         {0, 8.0 / 30, 15.0 / 30, 1}},
        {"shorter than a frame, holding no frame start", span(10.01, 0.02, 24), std::nullopt, {}},
        {"shorter than a frame, holding one frame start", span(10, 0.01, 24), std::pair{10.0, 10.0}, {0}},
        {"speed 2 from source second 5", span(0, 4, 24, 2, 5), std::pair{0.0, 47.0 / 24},
         {5, 5.5, 5 + 22.0 / 24, 6, 5 + 46.0 / 24, 7, 5 + 70.0 / 24, 8, 5 + 94.0 / 24}},
        {"eleven distinct times on a long clip at 60 fps", span(0, 10, 60), std::pair{0.0, 599.0 / 60},
         {0, 0.25, 0.5, 1, 1.5, 2, 479.0 / 60, 509.0 / 60, 539.0 / 60, 569.0 / 60, 599.0 / 60}},
        {"a negative zero source start counts as 0", span(0, 1, 24, 1, -0.0), std::pair{0.0, 23.0 / 24},
         {0, 6.0 / 24, 11.0 / 24, 12.0 / 24, 23.0 / 24}},
        {"negative timeline start", span(-1, 2, 24), std::nullopt, {}},
        {"negative source start", span(0, 2, 24, 1, -0.5), std::nullopt, {}},
        {"zero speed", span(0, 2, 24, 0), std::nullopt, {}},
        {"infinite speed", span(0, 2, 24, kInf), std::nullopt, {}},
        {"NaN speed", span(0, 2, 24, kNaN), std::nullopt, {}},
        {"zero duration", span(0, 0, 24), std::nullopt, {}},
        {"infinite duration", span(0, kInf, 24), std::nullopt, {}},
        {"NaN timeline start", span(kNaN, 2, 24), std::nullopt, {}},
        {"no frame rate", span(0, 2, 0), std::nullopt, {}},
        {"an end past the largest double", span(1e308, 1e308, 24, 1e-10), std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto used = usedFrameBounds(c.span);
        // Ends the whole test on a mismatch, because the lines below dereference c.used whenever
        // the result has a value.
        ASSERT_EQ(used.has_value(), c.used.has_value()) << c.name;
        if (used) {
            EXPECT_NEAR(used->first, c.used->first, 1e-12) << c.name;
            EXPECT_NEAR(used->second, c.used->second, 1e-12) << c.name;
            // Source duration divided by speed is the length on the timeline: 4 seconds at speed 2
            // take 2. The end is exclusive, so the last frame starts strictly before it, while the
            // first may start exactly at the clip's start.
            const double end = c.span.timelineStart + c.span.sourceDuration / c.span.speed;
            EXPECT_LT(used->second, end) << c.name;
            EXPECT_LE(c.span.timelineStart, used->first) << c.name;
        }
        expectTimes(outputSampleTimes(c.span), c.outputTimes, c.name);
    }
}

// The five values all differ, so two swapped fields would show. They are compared exactly because
// none of them should be computed.
TEST(AIFilmFrameGrid, SpanOfAClipTakesItsWindowAndTheProjectRate) {
    tavlen::EditClip clip;
    clip.sourceStart = 1.5;
    clip.sourceDuration = 4;
    clip.speed = 0.5;
    clip.timelineStart = 7;
    const ClipFrameSpan s = ClipFrameSpan::of(clip, 60);
    EXPECT_EQ(s.sourceStart, 1.5);
    EXPECT_EQ(s.sourceDuration, 4);
    EXPECT_EQ(s.speed, 0.5);
    EXPECT_EQ(s.timelineStart, 7);
    EXPECT_EQ(s.frameRate, 60);
}

struct SeamCase {
    std::string name;
    ClipFrameSpan left;
    ClipFrameSpan right;
    std::vector<double> times;  // timeline times
};

TEST(AIFilmFrameGrid, SeamSampleTimes) {
    // The left clip of three seconds at 24 fps has frame 71 as its last. Stepping back 2, 1.5, 1
    // and 0.5 seconds from it gives frames 23, 35, 47 and 59.
    const std::vector<double> leftTail = {23.0 / 24, 35.0 / 24, 47.0 / 24, 59.0 / 24, 71.0 / 24};
    // Copies the tail for each row and appends the rest, which must be later and ascending, since
    // expectTimes checks the order across the joined list.
    const auto with = [&](std::vector<double> more) {
        std::vector<double> all = leftTail;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // The middle is halfway between the end of the left clip and the start of the right one and is
    // not snapped to a frame: a gap from 3 to 3.5 gives 3.25. It appears when the gap is longer
    // than one frame. In the row just over a frame, the right clip starts past frame 2, so its
    // first sample is frame 3.
    const std::vector<SeamCase> cases = {
        {"touching clips: eleven times, no middle", span(0, 3, 24), span(3, 3, 24),
         with({3, 3.25, 3.5, 4, 4.5, 5})},
        {"a gap of half a second adds its middle", span(0, 3, 24), span(3.5, 3, 24),
         with({3.25, 3.5, 3.75, 4, 4.5, 5, 5.5})},
        // 2/24 − 1/24 is exactly one frame in doubles.
        {"a gap of exactly one frame adds no middle", span(0, 1.0 / 24, 24), span(2.0 / 24, 3, 24),
         {0, 2.0 / 24, 2.0 / 24 + 6.0 / 24, 2.0 / 24 + 12.0 / 24, 2.0 / 24 + 1, 2.0 / 24 + 1.5, 2.0 / 24 + 2}},
        {"a gap just over a frame adds its middle", span(0, 1.0 / 24, 24), span(2.0 / 24 + 0.001, 3, 24),
         {0, (2.0 / 24 + 0.001 + 1.0 / 24) * 0.5, 3.0 / 24, 3.0 / 24 + 6.0 / 24, 3.0 / 24 + 12.0 / 24,
          3.0 / 24 + 1, 3.0 / 24 + 1.5, 3.0 / 24 + 2}},
        // The right head snaps on its own grid: its first frame is the 60 fps frame 181.
        {"each side on its own grid", span(0, 3, 24), span(3.01, 3, 60),
         with({181.0 / 60, 196.0 / 60, 211.0 / 60, 241.0 / 60, 271.0 / 60, 301.0 / 60})},
        {"the left side shows no frame", span(10.01, 0.02, 24), span(11, 3, 24), {}},
        {"the right side is unusable", span(0, 3, 24), span(3, 3, 24, 0), {}},
    };
    // The last two rows show that one unusable side empties the whole list: the tail of a good
    // left clip is not returned alone.
    for (const auto& c : cases) expectTimes(seamSampleTimes(c.left, c.right), c.times, c.name);
}

}  // namespace
