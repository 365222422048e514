#include <gtest/gtest.h>

#include "core/subtitles/SubtitleCueWords.h"

using namespace tavlen;
using namespace tavlen::SubtitleCueWords;

namespace {

SubtitleCue cueWith(double start, double end, std::string text, std::optional<WordList> words) {
    SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = std::move(text);
    c.words = std::move(words);
    return c;
}

}  // namespace

TEST(SubtitleCueWords, AlignTable) {
    struct Case {
        std::vector<RecognizedWord> words;
        std::string text;
        double cueStart;
        std::optional<WordList> expected;
    };
    const Case cases[] = {
        {{{"Hello,", 0.5, 0.9}, {"world", 1.0, 1.4}}, "Hello, world!", 0.5, WordList{{0, 5, 0, 0.4}, {7, 5, 0.5, 0.9}}},
        {{{"a", 0, 1}, {"c", 1, 2}}, "a b c", 0, std::nullopt},  // b is not covered
        {{{"a", 0, 1}, {"b", 1, 2}}, "a b c", 0, WordList{{0, 1, 0, 1}, {2, 1, 1, 2}}},
        {{{"HELLO", 0, 1}, {"...", 1, 2}}, "hello", 0, WordList{{0, 5, 0, 1}}},
        {{{"a", 0, 1}, {"b", 1, 2}}, "a", 0, std::nullopt},  // text used up
        {{{"..."}}, "a", 0, std::nullopt},                    // nothing aligned
        {{{"世界", 2, 3}}, "你好世界", 2, std::nullopt},       // 你 comes first
        {{{"😀a", 0, 1}}, "😀 a", 0, WordList{{3, 1, 0, 1}}},  // UTF-16 offsets; the emoji is no letter
    };
    for (const auto& c : cases) {
        const auto got = align(c.words, c.text, c.cueStart);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (!got) continue;
        ASSERT_EQ(got->size(), c.expected->size());
        for (std::size_t i = 0; i < got->size(); ++i) {
            EXPECT_EQ((*got)[i].location, (*c.expected)[i].location);
            EXPECT_EQ((*got)[i].length, (*c.expected)[i].length);
            EXPECT_NEAR((*got)[i].start, (*c.expected)[i].start, 1e-12);
            EXPECT_NEAR((*got)[i].end, (*c.expected)[i].end, 1e-12);
        }
    }
}

TEST(SubtitleCueWords, ActiveRangeAndChangeTimes) {
    const auto cue = cueWith(10, 12, "one two three", WordList{{0, 3, 0, 0.3}, {4, 3, 0.5, 0.8}, {8, 5, 1.0, 1.8}});
    struct Case {
        double t;
        std::optional<SubtitleTextRange> expected;
    };
    for (const auto& c : {Case{9.9, std::nullopt}, Case{10, SubtitleTextRange{0, 3}}, Case{10.4, SubtitleTextRange{0, 3}},
                          Case{10.5, SubtitleTextRange{4, 3}}, Case{11.79, SubtitleTextRange{8, 5}},
                          Case{11.8, std::nullopt}})
        EXPECT_EQ(activeRange(cue, c.t), c.expected) << c.t;
    EXPECT_EQ(activeRange(cueWith(0, 2, "{\\i1}one", WordList{{5, 3, 0, 1}}), 0.5), std::nullopt);
    EXPECT_EQ(activeRange(cueWith(0, 2, "one", WordList{{1, 5, 0, 1}}), 0.5), std::nullopt);  // outside the text
    EXPECT_EQ(activeRange(cueWith(0, 2, "one", WordList{}), 0.5), std::nullopt);
    EXPECT_EQ(changeTimes(cue), (std::vector<double>{10.5, 11.0, 11.8}));
    EXPECT_TRUE(changeTimes(cueWith(0, 1, "x", std::nullopt)).empty());
}

TEST(SubtitleCueWords, KeepInPlaceSplitAndMerge) {
    auto cue = cueWith(10.5, 12, "x", WordList{{0, 1, 1.0, 1.2}});
    keepInPlace(cue, 10);
    EXPECT_NEAR((*cue.words)[0].start, 0.5, 1e-12);
    EXPECT_NEAR((*cue.words)[0].end, 0.7, 1e-12);

    const auto whole = cueWith(10, 12, "Hello world", WordList{{0, 5, 0, 0.5}, {6, 5, 1.2, 1.6}});
    const auto parts = split(whole, "Hello", "world", 11.0);
    EXPECT_EQ(parts.first, (WordList{{0, 5, 0, 0.5}}));
    ASSERT_TRUE(parts.second);
    EXPECT_EQ((*parts.second)[0].location, 0);
    EXPECT_NEAR((*parts.second)[0].start, 0.2, 1e-12);
    EXPECT_FALSE(split(whole, "Hello wor", "world", 11).first) << "overlapping parts";
    EXPECT_FALSE(split(whole, "Help", "world", 11).second);

    const auto ab = cueWith(0, 1, "ab", WordList{{0, 2, 0.1, 0.5}});
    const auto empty = cueWith(1, 2, "", std::nullopt);
    const auto cd = cueWith(2, 3, "cd", WordList{{0, 2, 0.2, 0.4}});
    const auto m = merged({ab, empty, cd}, 0);
    EXPECT_EQ(m, (WordList{{0, 2, 0.1, 0.5}, {3, 2, 2.2, 2.4}}));
    EXPECT_FALSE(merged({ab, cueWith(1, 2, "no words", std::nullopt)}, 0));
}

TEST(SubtitleCueWords, RealignAndMatchingCount) {
    const WordList hw{{0, 5, 0, 0.5}, {6, 5, 0.6, 1.0}};
    EXPECT_EQ(realigned(hw, "Hello world", "Hello, brave world", false), (WordList{{0, 5, 0, 0.5}, {13, 5, 0.6, 1.0}}));
    EXPECT_EQ(realigned(hw, "Hello world", "Helloo world", false), (WordList{{0, 6, 0, 0.5}, {7, 5, 0.6, 1.0}}));
    EXPECT_EQ(realigned(hw, "Hello world", "Hello world", false), hw);
    EXPECT_FALSE(realigned(WordList{}, "a", "a", false));
    EXPECT_FALSE(realigned(std::nullopt, "a", "b", false));
    EXPECT_FALSE(realigned(hw, "Hello world", "", false));
    const WordList chinese{{0, 2, 0, 1}};
    EXPECT_EQ(realigned(chinese, "說話", "说话", true), chinese);
    EXPECT_FALSE(realigned(chinese, "說話", "说话", false));
    EXPECT_EQ(matchingCharacterCount("Hello, World", "hello world", false), 10);
    EXPECT_EQ(matchingCharacterCount("Hello", "?!.", false), 0);
}
