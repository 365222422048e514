// Recognised words given to clip windows, and read as sentences.
#include <gtest/gtest.h>

#include <limits>

#include "core/tracks/SpeechTranscript.h"
#include "core/tracks/SubtitleWordPlacement.h"

using namespace tavlen;

namespace {

const platform::Uuid clipA = *platform::Uuid::fromString("00000000-0000-0000-0000-0000000000AA");

}  // namespace

TEST(SubtitleWordPlacement, PlacesWordsThroughTheWindow) {
    const SubtitleClipWindow fast(clipA, "fp", 2, 8, 10, 2, 0);
    const auto placed = SubtitleSegmenter::placeWords({{" bb", 4, 4.3, {}}, {" aa", 3, 3.3, {}}, {" cc", 4, 4.2, {}}}, fast);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0].text, " aa");
    EXPECT_EQ(placed[1].text, " bb");  // equal starts keep their given order
    EXPECT_EQ(placed[2].text, " cc");
    EXPECT_DOUBLE_EQ(placed[1].start, 11);  // source second 4 at speed 2 from timeline second 10
    EXPECT_DOUBLE_EQ(placed[1].sourceStart, 4);

    const SubtitleClipWindow w(clipA, "fp", 2, 5, 0, 1, 0);
    struct Case { TimedWord word; std::optional<std::pair<double, double>> kept; };
    for (const auto& c : std::vector<Case>{
             {{" hi", 1.9, 2.3, {}}, std::pair{2.0, 2.3}},  // centre inside: starts at the window
             {{" hi", 4.8, 5.1, {}}, std::pair{4.8, 5.0}},  // runs past the end: ends there
             {{" hi", 1.5, 2.05, {}}, std::nullopt},        // centre before the window
             {{" hi", 5.0, 5.2, {}}, std::nullopt},         // centre after it
         }) {
        const auto a = SubtitleSegmenter::attributeWords({c.word}, w);
        ASSERT_EQ(a.size(), c.kept ? 1u : 0u) << c.word.start;
        if (c.kept) {
            EXPECT_DOUBLE_EQ(a[0].start, c.kept->first);
            EXPECT_DOUBLE_EQ(a[0].end, c.kept->second);
        }
    }
    // Speech placed late in a long span: the onset moves to the window's start, not before.
    const SubtitleClipWindow late(clipA, "fp", 1.5, 5, 0, 1, 0);
    const auto moved = SubtitleSegmenter::attributeWords({{"go", 0, 2, {}}}, late);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_DOUBLE_EQ(moved[0].start, 1.68);
}

TEST(SpeechTranscript, LongSentencesSplitAtClausesOfFourteenOrMore) {
    auto group = [](std::size_t n, std::optional<std::size_t> commaAfter) {
        SubtitleSegmenter::Words out;
        for (std::size_t i = 0; i < n; ++i) {
            SubtitleSegmenter::PlacedWord w;
            w.text = " w" + std::string(commaAfter && i + 1 == *commaAfter ? "," : "");
            w.start = static_cast<double>(i);
            w.end = w.start + 0.5;
            out.push_back(w);
        }
        return out;
    };
    auto sizes = [](const std::vector<SubtitleSegmenter::Words>& pieces) {
        std::vector<std::size_t> out;
        for (const auto& p : pieces) out.push_back(p.size());
        return out;
    };
    struct Case { std::size_t n; std::optional<std::size_t> comma; std::vector<std::size_t> want; };
    for (const auto& c : std::vector<Case>{{40, 5, {40}}, {41, 20, {20, 21}}, {41, std::nullopt, {40, 1}},
                                           {41, 10, {40, 1}}, {41, 14, {14, 27}}, {41, 13, {40, 1}},
                                           {100, std::nullopt, {40, 40, 20}}})
        EXPECT_EQ(sizes(SpeechTranscript::splitLongSentence(group(c.n, c.comma))), c.want) << c.n;
}

TEST(SpeechTranscript, SentencesKeepTimesAndTrimmedWords) {
    const SubtitleClipWindow w(clipA, "fp", 0, 30, 50, 1, 0);
    std::vector<TimedWord> words{{" Hello", 1, 1.3, 0.5}, {" ", 1.35, 1.4, {}}, {" world.", 1.45, 1.8, {}},
                                 {" Again", 2.0, 2.25, {}}, {" now", 2.75, 3.0, {}}};
    const auto s = SpeechTranscript::sentences(words, w, 0.4);
    ASSERT_EQ(s.size(), 3u);  // a sentence mark, then a pause longer than 0.4 s
    EXPECT_EQ(s[0].text, "Hello  world.");
    ASSERT_EQ(s[0].words.size(), 2u);
    EXPECT_EQ(s[0].words[0].text, "Hello");
    EXPECT_EQ(s[0].words[0].confidence, 0.5);
    EXPECT_NEAR(s[0].start(), 51, 1e-9);
    EXPECT_NEAR(s[0].end(), 51.8, 1e-9);
    EXPECT_EQ(s[1].text, "Again");
    // A pause equal to the threshold does not end a sentence.
    EXPECT_EQ(SpeechTranscript::sentences(words, w, 0.5).size(), 2u);
    EXPECT_TRUE(SpeechTranscript::sentences({{" ", 1, 2, {}}}, w, 0.6).empty());
}
