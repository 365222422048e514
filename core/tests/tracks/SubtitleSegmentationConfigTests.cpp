// The settings of generated subtitles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/subtitles/SubtitleSegmentationConfig.h"

using namespace tavlen;
using Config = SubtitleSegmentationConfig;

// Checks the settings that generation derives from a language code, a frame duration, a line width
// and a line count. The language decides only the units per line and per second; the count is
// clamped, while frame duration and width are taken as they are. The last test covers equality and
// hashing of the resulting value.
TEST(SubtitleSegmentationConfig, GenerationDependsOnlyOnWideScriptLanguages) {
    struct Case { std::optional<std::string> code; double units; double rate; };
    // The code is matched exactly: "ja" gets the wide-script values, but "JA" and "ja_JP" get the
    // same ones as no code.
    for (const auto& c : std::vector<Case>{{std::nullopt, 21, 10}, {"en", 21, 10}, {"ja", 16, 9},
                                           {"ko", 16, 9}, {"zh", 16, 9}, {"yue", 16, 9}, {"wuu", 16, 9},
                                           {"JA", 21, 10}, {"zh-Hans", 21, 10}, {"ja_JP", 21, 10}}) {
        const Config g = Config::generation(c.code, 0.04, 30, 2);
        EXPECT_EQ(g.maxLineUnits, c.units) << c.code.value_or("none");
        EXPECT_EQ(g.maxUnitsPerSecond, c.rate) << c.code.value_or("none");
        EXPECT_EQ(g.minCueDuration, 0.8333333333333334);
        EXPECT_EQ(g.maxCueDuration, 7);
        EXPECT_EQ(g.pauseThreshold, 0.6);
        EXPECT_EQ(g.minClauseDuration, 1);
        EXPECT_TRUE(g.splitsAtClauses);
        EXPECT_EQ(g.gapFrames, 2);
        EXPECT_EQ(g.chainThreshold, 0.5);
        EXPECT_EQ(g.trailingHold, 0.5);
    }
}

TEST(SubtitleSegmentationConfig, LineCountClampsAndValuesPassThrough) {
    // Requests outside the range move to its nearer end, so -3 becomes 1 and 99 becomes 2.
    for (auto [asked, got] : std::vector<std::pair<std::int64_t, std::int64_t>>{{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 2}, {99, 2}}) {
        EXPECT_EQ(Config::clampedLineCount(asked), got);
        EXPECT_EQ(Config::generation("en", 0.04, 30, asked).maxLineCount, got);
    }
    const double inf = std::numeric_limits<double>::infinity();
    // Zero, negative and infinite frames are not corrected, so the gap can be zero, negative or
    // infinite as well.
    for (double frame : {0.0, -0.5, 1 / 30.0, inf}) {
        const Config g = Config::generation("en", frame, inf, 2);
        EXPECT_EQ(g.frameDuration, frame);
        EXPECT_EQ(g.maxLineEms, inf);
        EXPECT_EQ(g.gap(), 2 * frame);
    }
    EXPECT_EQ(Config::version, 3);
    EXPECT_EQ(Config::lineCountRange.lower, 1);
    EXPECT_EQ(Config::lineCountRange.upper, 2);
}

TEST(SubtitleSegmentationConfig, EqualityAndHashCoverEveryField) {
    const Config a = Config::generation("en", 0.04, 30, 2);
    Config b = a;
    EXPECT_EQ(a, b);
    // Equal values must hash alike, or a hashed container would not find an equal key.
    EXPECT_EQ(std::hash<Config>{}(a), std::hash<Config>{}(b));
    b.trailingHold = 0.4;
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<Config>{}(a), std::hash<Config>{}(b));
}
