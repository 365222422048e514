// The space a recording needs to start and the floor it may not fall below while it runs, and
// when a gap in a finished recording's audio is worth reporting.
#include "core/recording/ScreenRecordingAudioCoverage.h"
#include "core/recording/ScreenRecordingDiskBudget.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>

using namespace tavlen;
using Budget = ScreenRecordingDiskBudget;

namespace {

constexpr std::int64_t kGiB = 1073741824;
// A quarter of kGiB, the least the warning threshold can be.
constexpr std::int64_t kWarningFloor = 268435456;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(ScreenRecordingDiskBudget, EstimatesTwoMinutesAtATenthOfABitPerPixelNeverBelowOneGiB) {
    static_assert(Budget::absoluteFloorBytes == kGiB);
    static_assert(Budget::estimateWindowSeconds == 120.0);
    const struct {
        const char* what;
        ScreenSize size;
        ProjectFrameRate rate;
        double seconds;
        std::int64_t required;
        std::int64_t warning;
    } cases[] = {
        // 777,600 bytes a second, 93,312,000 in all: under the floor.
        {"1080p at 30", {1920, 1080}, ProjectFrameRate::fps30, 120, kGiB, kWarningFloor},
        {"4K at 60", {3840, 2160}, ProjectFrameRate::fps60, 120, kGiB, kWarningFloor},
        {"5K at 60", {5120, 2880}, ProjectFrameRate::fps60, 120, 1327104000, 331776000},
        {"the largest capture at 24", {4096, 4096}, ProjectFrameRate::fps24, 120, kGiB, kWarningFloor},
        {"nothing to capture", {0, 0}, ProjectFrameRate::fps60, 120, kGiB, kWarningFloor},
        {"no width", {0, 2160}, ProjectFrameRate::fps30, 120, kGiB, kWarningFloor},
        {"over no time", {5120, 2880}, ProjectFrameRate::fps60, 0, kGiB, 331776000},
        {"over negative time", {5120, 2880}, ProjectFrameRate::fps60, -120, kGiB, 331776000},
        // 314,572.8 bytes a second: exactly the floor, then 1,073,951,539.2 truncated.
        {"exactly the floor", {1024, 1024}, ProjectFrameRate::fps24, 3413.333333333333, kGiB, kWarningFloor},
        {"just over the floor", {1024, 1024}, ProjectFrameRate::fps24, 3414, 1073951539, kWarningFloor},
        {"an hour of 5K at 60", {5120, 2880}, ProjectFrameRate::fps60, 3600, 39813120000, 331776000},
    };
    for (const auto& c : cases) {
        // The estimate is width × height × frames × 0.1 / 8 × seconds. For 5K at 60 that is
        // 11,059,200 bytes a second, or 1,327,104,000 over two minutes, which passes the floor.
        // Zero or negative time falls back to the floor.
        EXPECT_EQ(Budget::minimumRequiredBytes(c.size, c.rate, c.seconds), c.required) << c.what;
        // The warning takes no duration: it always rests on the two-minute window, so the 5K rows
        // expect 331,776,000 whether they run for 0 or 3600 seconds.
        EXPECT_EQ(Budget::runtimeWarningBytes(c.size, c.rate), c.warning) << c.what;
        EXPECT_TRUE(Budget::isConsistent(c.size, c.rate)) << c.what;
    }
}

// The warning threshold is a quarter of the two-minute estimate once that passes 1,073,741,827.
TEST(ScreenRecordingDiskBudget, TheWarningTakesAQuarterFromFourBytesPastTheFloor) {
    // One pixel row of these widths at 30 fps estimates 1,073,741,827.5 and 1,073,741,828.5 bytes.
    const ScreenSize below{1073741827.5 / 45.0, 1};
    // At 30 fps a pixel costs 30 × 0.1 / 8 × 120 = 45 bytes over the window, so dividing the
    // wanted estimate by 45 gives the width. The half byte keeps a rounding error in that division
    // from moving the truncated result to a neighbouring number.
    const ScreenSize at{1073741828.5 / 45.0, 1};
    const auto rate = ProjectFrameRate::fps30;
    // The quarters checked below mean something only if both estimates land on these exact bytes,
    // hence ASSERT.
    ASSERT_EQ(Budget::minimumRequiredBytes(below, rate, Budget::estimateWindowSeconds), 1073741827);
    ASSERT_EQ(Budget::minimumRequiredBytes(at, rate, Budget::estimateWindowSeconds), 1073741828);
    // 1,073,741,827 / 4 is 268,435,456.75, which truncates to the floor itself; one byte more
    // divides evenly into 268,435,457.
    EXPECT_EQ(Budget::runtimeWarningBytes(below, rate), kWarningFloor);
    EXPECT_EQ(Budget::runtimeWarningBytes(at, rate), 268435457);
    EXPECT_TRUE(Budget::isConsistent(below, rate));
    EXPECT_TRUE(Budget::isConsistent(at, rate));
}

// Sizes and durations no capture produces still answer a bounded number: past the 64-bit range
// the largest one, and the floor when the estimate is not a number.
TEST(ScreenRecordingDiskBudget, HugeOrNonFiniteInputsGiveABoundedAnswer) {
    const struct {
        const char* what;
        ScreenSize size;
        double seconds;
        std::int64_t required;
    } cases[] = {
        {"an endless width", {kInf, 1080}, 120, kMax},
        {"the largest doubles", {DBL_MAX, DBL_MAX}, 120, kMax},
        {"a width of 10^12 pixels", {1e12, 1e12}, 120, kMax},
        {"endless seconds", {1920, 1080}, kInf, kMax},
        {"the largest seconds", {1920, 1080}, DBL_MAX, kMax},
        {"seconds that are not a number", {1920, 1080}, kNaN, kGiB},
        {"a width that is not a number", {kNaN, 1080}, 120, kGiB},
        {"an endless width of no height", {kInf, 0}, 120, kGiB},
        {"endlessly negative seconds", {1920, 1080}, -kInf, kGiB},
        {"a negative width", {-1920, 1080}, 120, kGiB},
        // 7.5·10^17 bytes a second: 12 seconds stay inside the range, 13 do not.
        {"just inside the range", {1e9, 1e9}, 12, 9000000000000000000},
        {"just past the range", {1e9, 1e9}, 13, kMax},
    };
    // The estimate has to be held to the range while it is still a double, as converting one
    // beyond 64 bits to an integer is undefined. An infinite width times a height of 0 is NaN and
    // not infinity, which is why that row expects the floor.
    for (const auto& c : cases)
        EXPECT_EQ(Budget::minimumRequiredBytes(c.size, ProjectFrameRate::fps60, c.seconds), c.required) << c.what;

    for (const ScreenSize& size : {ScreenSize{kInf, 1080}, ScreenSize{1e12, 1e12}}) {
        // The estimate is held at the largest value first and quartered afterwards, so the warning
        // ends at a quarter of the range.
        EXPECT_EQ(Budget::runtimeWarningBytes(size, ProjectFrameRate::fps24), kMax / 4);
        EXPECT_TRUE(Budget::isConsistent(size, ProjectFrameRate::fps24));
    }
    EXPECT_EQ(Budget::runtimeWarningBytes({kNaN, kNaN}, ProjectFrameRate::fps60), kWarningFloor);
    EXPECT_TRUE(Budget::isConsistent({kNaN, kNaN}, ProjectFrameRate::fps60));
}

TEST(ScreenRecordingDiskBudget, EveryFrameRateCountsItsOwnFrames) {
    const ScreenSize size{5120, 2880};
    // An hour keeps all three rates above the floor. Over two minutes 24 and 30 fps would estimate
    // 530,841,600 and 663,552,000 bytes, and both would answer 1 GiB, hiding the difference.
    const std::int64_t perHour24 = Budget::minimumRequiredBytes(size, ProjectFrameRate::fps24, 3600);
    EXPECT_EQ(perHour24, 15925248000);
    EXPECT_EQ(Budget::minimumRequiredBytes(size, ProjectFrameRate::fps30, 3600), 19906560000);
    EXPECT_EQ(Budget::minimumRequiredBytes(size, ProjectFrameRate::fps60, 3600), 2 * 19906560000);
}

TEST(ScreenRecordingAudioCoverage, OnlyAGapLongerThanHalfASecondCounts) {
    static_assert(ScreenRecordingAudioCoverage::toleranceSeconds == 0.5);
    const struct {
        double gap;
        bool significant;
    } cases[] = {
        {0.5, false}, {0.5000001, true}, {0.4999999, false}, {0, false}, {-3, false},
        {7.25, true}, {kInf, true},       {-kInf, false},      {kNaN, false},
    };
    // The comparison is strict, so exactly 0.5 does not count. It also keeps the sign: a gap of −3
    // is no gap, however large, and NaN fails the comparison and stays unreported.
    for (const auto& c : cases) EXPECT_EQ(ScreenRecordingAudioCoverage::isSignificant(c.gap), c.significant) << c.gap;
}
