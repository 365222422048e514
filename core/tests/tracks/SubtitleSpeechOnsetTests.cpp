// Where a recognised word's speech lies inside its span.
#include <gtest/gtest.h>

#include "core/tracks/SubtitleSpeechOnset.h"

using namespace tavlen;
using SubtitleSpeechOnset::estimate;

TEST(SubtitleSpeechOnset, OneEstimatePerWord) {
    EXPECT_TRUE(estimate({}).empty());
    // Estimates are matched to words by position, as the cases below do with k, so a word may
    // neither be skipped nor give two entries, however short its span.
    const auto e = estimate({{"a", 0, 1, {}}, {"b", 1, 1.1, {}}, {"c", 2, 2.2, {}}});
    EXPECT_EQ(e.size(), 3u);
}

TEST(SubtitleSpeechOnset, PlacesLongSpansByTheirBoundaries) {
    struct Case {
        const char* name;
        std::vector<TimedWord> words;
        std::size_t k;
        double onset;
        double center;
    };
    // A two-letter word spanning 1 s needs 0.32 s, its core 0.16 s.
    const std::vector<Case> cases{
        {"after a sentence end, next word close: at the end",
         {{"Stop!", 0, 1, {}}, {" go", 1.05, 2.05, {}}, {" on", 2.1, 2.3, {}}}, 1, 2.05 - 0.32, 2.05 - 0.08},
        {"pause after, nothing before: at the start",
         {{"well", 0, 0.95, {}}, {" go", 1.0, 2.0, {}}, {" on", 2.2, 2.5, {}}}, 1, 1.0, 1.08},
        {"acronym stop is no sentence end; the gap alone gives 1",
         {{" U.S.", 0, 0.8, {}}, {" go", 1.0, 2.0, {}}, {" on", 2.2, 2.5, {}}}, 1, 1.0, 1.5},
        {"first word, no mark after: at the end",
         {{"go", 0, 1, {}}, {" on", 1.05, 1.3, {}}}, 0, 1 - 0.32, 1 - 0.08},
        {"both weak and much longer than needed: at the end",
         {{"a", 0, 0.5, {}}, {" go", 0.55, 1.55, {}}, {" on", 1.6, 1.8, {}}}, 1, 1.55 - 0.32, 1.55 - 0.08},
        {"both weak, not 0.5 s longer than needed: unchanged",
         {{"a", 0, 0.5, {}}, {" go", 0.55, 1.3, {}}, {" on", 1.35, 1.8, {}}}, 1, 0.55, (0.55 + 1.3) / 2},
        {"a lone mark timed after the word closes it",
         {{"a", 0, 0.5, {}}, {" go", 0.55, 1.55, {}}, {".", 1.6, 1.65, {}}}, 1, 0.55, 0.55 + 0.08},
        {"punctuation only: unchanged", {{"…", 0, 2, {}}}, 0, 0, 1},
        {"three wide letters in 0.6 s: unchanged", {{"你好吗", 0, 0.6, {}}}, 0, 0, 0.3},
    };
    for (const auto& c : cases) {
        const auto e = estimate(c.words);
        // A wrong size has to stop the test here, because e[c.k] below would read past the vector.
        ASSERT_EQ(e.size(), c.words.size()) << c.name;
        EXPECT_NEAR(e[c.k].onset, c.onset, 1e-9) << c.name;
        EXPECT_NEAR(e[c.k].center, c.center, 1e-9) << c.name;
    }
}

TEST(SubtitleSpeechOnset, WideLettersNeedMoreTime) {
    // Two wide letters: need 0.5 s, core 0.26 s; first word, nothing after.
    const auto e = estimate({{"你好", 0, 2, {}}});
    EXPECT_NEAR(e[0].onset, 1.5, 1e-9);
    // Half the core before the end gives 1.87, not 1.75, the middle between onset and end.
    EXPECT_NEAR(e[0].center, 2 - 0.13, 1e-9);
}
