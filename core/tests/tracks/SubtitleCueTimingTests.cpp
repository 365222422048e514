// Final ends of generated cues and the reading-speed marks.
#include <gtest/gtest.h>

#include <limits>

#include "core/tracks/SubtitleCueTiming.h"

using namespace tavlen;

namespace {

// Checks where a generated cue finally ends and when it is marked as too fast to read. The first
// test mostly goes through a helper that puts a second cue after the one under test, lets apply
// rewrite the ends in place and returns the first. The second test gives cues and metadata to
// markReadingSpeed and reads the flags back by cue id. Both use one small config, where two frames
// of 0.04 s make a gap of 0.08 s.
SubtitleSegmentationConfig timing() {
    SubtitleSegmentationConfig c;
    c.trailingHold = 0.5;
    c.minCueDuration = 0.8;
    c.chainThreshold = 0.5;
    c.frameDuration = 0.04;
    c.gapFrames = 2;
    c.maxUnitsPerSecond = 10;
    return c;
}

SubtitleCue cue(double start, double end, std::string text = "x") {
    SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = std::move(text);
    return c;
}

// The end the cue before a cue starting at `next` gets.
double endBefore(double start, double end, double next, std::optional<double> limit = std::nullopt) {
    std::vector<SubtitleCue> cues{cue(start, end), cue(next, next + 1)};
    SubtitleCueTiming::Limits limits;
    // Limits are keyed by cue id, so a cue without an entry has no limit.
    if (limit) limits[cues[0].id] = *limit;
    SubtitleCueTiming::apply(cues, limits, timing());
    return cues[0].end;
}

}  // namespace

TEST(SubtitleCueTiming, HoldMinimumChainLimitAndFloor) {
    struct Case { const char* name; double start, end, next; std::optional<double> limit; double want; };
    const double inf = std::numeric_limits<double>::infinity();
    // The wanted ends follow from the larger of end plus hold and start plus minimum: 7.0 to 7.1
    // gives max(7.6, 7.8) = 7.8. A next start less than 0.5 s after that pulls the end to 10.0 -
    // 0.08 = 9.92. A limit can then shorten the cue, but not below one frame.
    for (const auto& c : std::vector<Case>{
             {"gap of 0.7 s left alone", 7.0, 8.8, 10.0, {}, 9.3},
             {"held end 0.3 s before the next start is chained", 8.0, 9.2, 10.0, {}, 9.92},
             {"minimum end past the next start is cut back", 9.5, 9.6, 10.0, {}, 9.92},
             {"held end exactly the threshold before is not chained", 8.0, 9.0, 10.0, {}, 9.5},
             {"next starting before this one: one frame long", 9.0, 9.5, 8.5, {}, 9.04},
             {"limit cuts the end", 7.0, 8.8, 10.0, 9.0, 9.0},
             {"limit before one frame still leaves one frame", 7.0, 8.8, 10.0, 6.0, 7.04},
             {"limit after the end changes nothing", 7.0, 8.8, 10.0, 9.5, 9.3},
             {"the last cue is never chained", 7.0, 7.1, inf, {}, 7.8},
         })
        EXPECT_NEAR(endBefore(c.start, c.end, c.next, c.limit), c.want, 1e-9) << c.name;

    std::vector<SubtitleCue> last{cue(7.0, 7.1)};
    // The minimum alone would give 7.8, so the limit wins over the minimum duration.
    SubtitleCueTiming::apply(last, {{last[0].id, 7.5}}, timing());
    EXPECT_NEAR(last[0].end, 7.5, 1e-9);
    std::vector<SubtitleCue> none;
    SubtitleCueTiming::apply(none, {}, timing());
    EXPECT_TRUE(none.empty());
}

TEST(SubtitleCueTiming, ReadingSpeedMarksBothWays) {
    std::vector<SubtitleCue> cues{cue(0, 1, std::string(20, 'a')),   // 10 units/s: exactly the limit
                                  cue(1, 2, std::string(21, 'a')),   // 10.5
                                  cue(2, 2, "a"),                    // over 0.001 s: 500
                                  cue(3, 2.5, "\n"),                 // nothing to read
                                  cue(4, 5, "你好你好你好你好你好你")};  // 11 full-width units
    SubtitleCueTiming::MetaMap meta;
    // Every flag starts out set, so the false results below show that marking also clears old
    // warnings.
    for (const auto& c : cues) meta[c.id].readingSpeedWarning = true;
    // 8 units in 0.1 s would be far over the limit, but marking must not create metadata for a cue
    // that has none.
    const SubtitleCue withoutMeta = cue(5, 5.1, "aaaaaaaaaaaaaaaa");
    cues.push_back(withoutMeta);
    SubtitleCueTiming::markReadingSpeed(cues, meta, timing());
    EXPECT_FALSE(meta[cues[0].id].readingSpeedWarning);
    EXPECT_TRUE(meta[cues[1].id].readingSpeedWarning);
    EXPECT_TRUE(meta[cues[2].id].readingSpeedWarning);
    EXPECT_FALSE(meta[cues[3].id].readingSpeedWarning);
    EXPECT_TRUE(meta[cues[4].id].readingSpeedWarning);
    EXPECT_EQ(meta.size(), 5u);
    EXPECT_FALSE(meta.count(withoutMeta.id));
}
