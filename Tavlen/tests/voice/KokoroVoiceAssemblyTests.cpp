/*
 * Checks how synthesized pieces of speech become one run of samples with word markers, and the
 * three calculations around it: where a word's sound ends, how the edges fade and which engine
 * speed to try next. The joining tests feed built pieces to join and compare sample counts and
 * markers with values worked out by hand. They share one scale, 24000 samples a second and 600
 * samples a frame, so a word of 10 frames is 6000 samples. The input is a made-up wave of constant
 * level, which keeps every expected length exact.
 */
#include "Tavlen/voice/speech/KokoroVoiceAssembly.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

namespace Assembly = tavlen::KokoroVoiceAssembly;
using Assembly::SpeedPoint;
using Assembly::SpokenPiece;
using tavlen::KokoroUnit;

// The sign flips every 20 samples while the magnitude stays at `level`, so no stretch of it counts
// as quiet unless `level` itself does. The wave has no zero samples of its own; a zero in joined
// output therefore comes from a fade or a pause.
std::vector<float> loud(std::size_t n, float level = 0.5f) {
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i) s[i] = (i / 20) % 2 ? level : -level;
    return s;
}

// Two words of 10 frames each between a start id of `lead` frames and an end id of none.
SpokenPiece twoWords(std::int64_t lineStart, int lead, double pause) {
    // The four frame counts belong to four ids: start, word, word, end. Each unit pairs a text
    // range, relative to the piece, with an id range, so the second word is text 4 to 7 and id 2.
    // With a lead of 4 it starts at (4 + 10) * 600 = 8400 samples.
    SpokenPiece p;
    p.range = {lineStart, lineStart + 7};
    p.frames = {lead, 10, 10, 0};
    p.samples = loud(static_cast<std::size_t>((lead + 20) * 600));
    p.units = {KokoroUnit{{0, 3}, {1, 2}}, KokoroUnit{{4, 7}, {2, 3}}};
    p.pauseAfter = pause;
    return p;
}

TEST(KokoroVoiceAssemblyJoin, NothingJoinedGivesNothing) {
    const Assembly::Joined j = Assembly::join({}, 24000, 600);
    EXPECT_TRUE(j.samples.empty());
    EXPECT_TRUE(j.markers.empty());
}

TEST(KokoroVoiceAssemblyJoin, ThePauseOfEachPieceFollowsItAndNothingFollowsTheLast) {
    const std::vector<SpokenPiece> pieces{twoWords(0, 0, 0.35), twoWords(8, 0, 0)};
    const Assembly::Joined j = Assembly::join(pieces, 24000, 600);
    // Each piece's speech is 12000 samples, never quiet, so it ends where its last word does.
    ASSERT_EQ(j.samples.size(), 12000u + 8400u + 12000u);
    // The pause is 0.35 * 24000 = 8400 samples of exact zero between the pieces.
    for (std::size_t i = 12000; i < 12000 + 8400; ++i) ASSERT_EQ(j.samples[i], 0.0f) << i;
    // The second piece's first sample is zero because its fade-in starts there, so the check looks
    // one sample further.
    EXPECT_NE(j.samples[12000 + 8400 + 1], 0.0f);
    EXPECT_EQ(j.samples.back(), 0.0f);  // faded out
    EXPECT_NE(j.samples[j.samples.size() - 2], 0.0f);

    ASSERT_EQ(j.markers.size(), 4u);
    // Locations add the piece's line start to the unit's own, 8 + 4 = 12 for the last. A word's
    // end runs one frame past its frames, 6000 + 600 = 6600, but not past the piece's sound: the
    // second word would end at 12600 and is held to 12000.
    const std::vector<tavlen::AIVoiceWords::Marker> expected{
        {0, 3, 0, 6600}, {4, 3, 6000, 12000}, {8, 3, 20400, 20400 + 6600}, {12, 3, 20400 + 6000, 20400 + 12000}};
    EXPECT_EQ(j.markers, expected);
}

TEST(KokoroVoiceAssemblyJoin, TheFirstMarkerSitsAfterTheLeadInOrAtItsOwnStart) {
    struct Case {
        int leadFrames;
        std::int64_t firstFrame;
    };
    // At most 1200 samples of lead-in are kept. Four frames are 2400 samples, so the first 1200
    // are cut and the word lands at 1200; one frame is 600 and stays whole.
    for (const Case& c : {Case{4, 1200}, Case{2, 1200}, Case{1, 600}, Case{0, 0}}) {
        const std::vector<SpokenPiece> pieces{twoWords(0, c.leadFrames, 0)};
        const Assembly::Joined j = Assembly::join(pieces, 24000, 600);
        ASSERT_FALSE(j.markers.empty());
        EXPECT_EQ(j.markers.front().frame, c.firstFrame) << c.leadFrames;
    }
}

TEST(KokoroVoiceAssemblyJoin, APieceThatEndsBeforeItsLeadInIsDroppedWithItsPause) {
    SpokenPiece cut = twoWords(0, 10, 0.35);
    // The words would start at 10 * 600 = 6000 and the kept lead-in at 4800, beyond the 3000
    // samples there are. The pause of 8400 must go too, or the next piece would start late.
    cut.samples.resize(3000);  // the engine stopped long before the words
    const std::vector<SpokenPiece> pieces{cut, twoWords(8, 0, 0)};
    const Assembly::Joined j = Assembly::join(pieces, 24000, 600);
    EXPECT_EQ(j.samples.size(), 12000u);
    ASSERT_EQ(j.markers.size(), 2u);
    EXPECT_EQ(j.markers[0].location, 8);
    EXPECT_EQ(j.markers[0].frame, 0);
}

TEST(KokoroVoiceAssemblyJoin, PiecesWithoutUnitsOrSamplesAreSkipped) {
    SpokenPiece noUnits = twoWords(0, 0, 0.35);
    noUnits.units.clear();
    SpokenPiece noSamples = twoWords(0, 0, 0.35);
    noSamples.samples.clear();
    // Both pieces ask for a pause, so an empty result also shows that a skipped piece adds no
    // silence.
    const std::vector<SpokenPiece> pieces{noUnits, noSamples};
    EXPECT_TRUE(Assembly::join(pieces, 24000, 600).samples.empty());
}

TEST(KokoroVoiceAssemblyJoin, TheCarriersSpeechIsNeverReached) {
    SpokenPiece p = twoWords(0, 0, 0);
    p.samples = loud(40 * 600);  // the carrier's speech follows the words at 12000
    // Without the limit the end would be sought up to 12000 + 4800 = 16800, inside the carrier's
    // speech. The last marker keeps its extra frame, 12600, since that still lies before 13000.
    p.speechLimit = 13000;
    const Assembly::Joined j = Assembly::join(std::vector<SpokenPiece>{p}, 24000, 600);
    EXPECT_EQ(j.samples.size(), 13000u);
    EXPECT_EQ(j.markers.back().endFrame, 12600);
}

TEST(KokoroVoiceAssemblyQuietEnd, EndsAtTheFirstQuietWindowWithinReach) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        std::int64_t speechEnd;
        std::optional<std::int64_t> limit;
        std::int64_t expected;
    };
    // Sound stops exactly at the word's end, so the first quiet stretch is 12000 to 12240 and its
    // end is the result.
    std::vector<float> thenSilent = loud(12000);
    thenSilent.resize(24000, 0.0f);
    const std::vector<Case> cases{
        {"quiet right after the word", thenSilent, 12000, std::nullopt, 12240},
        {"never quiet: 0.2 s after the word", loud(24000), 12000, std::nullopt, 16800},
        {"a carrier limit inside the reach", loud(24000), 12000, 13000, 13000},
        {"a limit before the word's end counts as the end", loud(24000), 12000, 5000, 12000},
        {"the samples end first", loud(12500), 12000, std::nullopt, 12500},
        {"a level just below 0.006 is quiet", std::vector<float>(24000, 0.0059f), 12000, std::nullopt, 11280},
        {"a level just above 0.006 is speech", std::vector<float>(24000, 0.0061f), 12000, std::nullopt, 16800},
        {"a word at the very start", std::vector<float>(24000, 0.0f), 0, std::nullopt, 240},
    };
    // The search opens a little before the word's end: with everything quiet the answer is 11280,
    // 720 samples early. For a word ending at 0 it cannot go below the first sample and gives 240.
    for (const Case& c : cases)
        EXPECT_EQ(Assembly::quietEnd(c.samples, c.speechEnd, c.limit, 24000), c.expected) << c.name;
}

TEST(KokoroVoiceAssemblyFades, BothEdgesRampLinearlyAndEndAtZero) {
    struct Case {
        std::size_t count;
        std::int64_t fadeIn, fadeOut;
        std::vector<float> expected;
    };
    // When the fades are longer than the sound, both shrink to its length and multiply. For three
    // samples the middle one gets 1/3 from each side, hence 1/9, and the outer ones are zero.
    const std::vector<Case> cases{
        {10, 4, 3, {0, 0.25f, 0.5f, 0.75f, 1, 1, 1, 2.0f / 3, 1.0f / 3, 0}},
        {4, 1, 1, {0, 1, 1, 0}},
        {3, 120, 360, {0, 1.0f / 9, 0}},
        {0, 120, 360, {}},
    };
    for (const Case& c : cases) {
        std::vector<float> s(c.count, 1.0f);
        Assembly::applyFades(s, c.fadeIn, c.fadeOut);
        ASSERT_EQ(s.size(), c.expected.size());
        for (std::size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(s[i], c.expected[i], 1e-6) << c.count << " @" << i;
    }
}

TEST(KokoroVoiceAssemblyNextSpeed, AimsAtTheTargetFromTheMeasuredPasses) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<SpeedPoint> points;
        double target;
        double expected;
    };
    // Length is modelled as c + k/s. Lengths 48000 at speed 1 and 36000 at 1.5 give k = 36000 and
    // c = 12000, so 30000 needs speed 2. Between points on both sides of the target the same line
    // is interpolated: 1/s = 1 - 0.5 * 24000/28000 = 4/7, so 1.75. Results stay within 0.5 and
    // 2.2, and a NaN speed ends at 2.2 as well.
    const std::vector<Case> cases{
        {"no points", {}, 24000, 1.0},
        {"no target", {{1, 48000}}, 0, 1.0},
        {"one point scales", {{1, 48000}}, 24000, 2.0},
        {"both sides interpolate the reciprocal", {{1, 48000}, {2, 20000}}, 24000, 1.75},
        {"equal lengths keep the earlier point", {{1.0, 30000}, {1.2, 30000}, {2, 20000}}, 24000, 1.0 / 0.7},
        {"two points on one side fit c + k/s", {{1, 48000}, {1.5, 36000}}, 30000, 2.0},
        {"a length that grows with speed falls back to scaling", {{1, 48000}, {1.5, 50000}}, 24000, 2.2},
        {"clamped below", {{1, 1000}}, 100000, 0.5},
        {"clamped above", {{1, 100000}}, 1000, 2.2},
        {"not a number", {{nan, 1000}}, 500, 2.2},
    };
    for (const Case& c : cases) EXPECT_NEAR(Assembly::nextSpeed(c.points, c.target), c.expected, 1e-9) << c.name;
}

}  // namespace
