#include <gtest/gtest.h>

#include <thread>

#include "core/subtitles/SubtitleCJKWords.h"
#include "core/subtitles/SubtitleLineMeasure.h"
#include "core/subtitles/SubtitleRowBreaks.h"

using namespace tavlen;
using SubtitleRowBreaks::Break;
using SubtitleRowBreaks::Breaks;

TEST(SubtitleLineMeasure, WidthsTable) {
    struct Case {
        const char* text;
        double units;
        double ems;
    };
    const Case cases[] = {
        {"Hi 你好", 3.5, 3.5}, {"Hi\n你好", 3.0, 3.2}, {"", 0, 0}, {"한국", 2, 2}, {"ＡＢ", 2, 2}, {"😀", 0.5, 0.6},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(SubtitleLineMeasure::units(c.text), c.units) << c.text;
        EXPECT_DOUBLE_EQ(SubtitleLineMeasure::ems(c.text), c.ems) << c.text;
    }
}

TEST(SubtitleLineMeasure, MostlyFullWidthTable) {
    struct Case {
        const char* text;
        bool expected;
    };
    for (const auto& c : {Case{"你好ab", false}, Case{"你好a", true}, Case{"", false}, Case{"   ", false},
                          Case{"你 好 \u3000a", true}, Case{"\u2028你\u00A0", true}})
        EXPECT_EQ(SubtitleLineMeasure::isMostlyFullWidth(c.text), c.expected) << c.text;
}

TEST(SubtitleCJKWords, CoversEveryHanCharacterAndSplitsRuns) {
    EXPECT_TRUE(SubtitleCJKWords::words("hello world").empty());
    EXPECT_TRUE(SubtitleCJKWords::words("").empty());
    // The Latin word splits the text into two runs tokenized separately.
    const std::string text = "我们今天去北京abc你好世界";
    const auto words = SubtitleCJKWords::words(text);
    std::int64_t covered = 0, next = 0;
    for (const auto& w : words) {
        EXPECT_GE(w.location, next);
        EXPECT_GT(w.length, 0);
        next = w.location + w.length;
        covered += w.length;
        EXPECT_FALSE(w.location < 10 && w.location + w.length > 7) << "a word spans the Latin gap";
    }
    EXPECT_EQ(covered, 11);  // every ideograph, none of the Latin letters
    // The dictionary knows these words.
    EXPECT_NE(std::find(words.begin(), words.end(), SubtitleTextRange{0, 2}), words.end());  // 我们
    EXPECT_NE(std::find(words.begin(), words.end(), SubtitleTextRange{5, 2}), words.end());  // 北京

    const auto inside = SubtitleCJKWords::interior(text);
    for (const auto& w : words) {
        EXPECT_FALSE(inside.count(w.location)) << w.location;
        for (auto p = w.location + 1; p < w.location + w.length; ++p) EXPECT_TRUE(inside.count(p));
    }
    EXPECT_TRUE(SubtitleCJKWords::interior("我").empty());
    EXPECT_TRUE(SubtitleCJKWords::isHanOrKana(U'あ'));
    EXPECT_TRUE(SubtitleCJKWords::isHanOrKana(0x20000));
    EXPECT_FALSE(SubtitleCJKWords::isHanOrKana(U'，'));
    EXPECT_FALSE(SubtitleCJKWords::isHanOrKana(U'한'));
}

TEST(SubtitleCJKWords, JapaneseAndConcurrentUse) {
    const std::string jp = "私は東京に行きます";
    const auto expected = SubtitleCJKWords::words(jp);
    std::int64_t covered = 0;
    for (const auto& w : expected) covered += w.length;
    EXPECT_EQ(covered, 9);
    std::vector<std::thread> threads;
    std::vector<bool> same(4, false);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            bool ok = true;
            for (int i = 0; i < 50; ++i) ok = ok && SubtitleCJKWords::words(jp) == expected;
            same[t] = ok;
        });
    for (auto& t : threads) t.join();
    for (bool ok : same) EXPECT_TRUE(ok);
}

TEST(SubtitleRowBreaks, LatinTable) {
    struct Case {
        const char* text;
        Breaks expected;
    };
    const Case cases[] = {
        {"Hello world", {{6, Break{0.3, {}}}}},
        {"New York", {{4, Break{0.6, {}}}}},
        {"Hello, world", {{7, Break{0, {}}}}},
        {"ab", {}},
        {"a\tb c\nd", {{4, Break{0.3, {}}}}},  // only U+0020 counts as a space
        {"   lead", {}},
        {"two  spaces", {{5, Break{0.3, {}}}}},
        {"1999 Apple", {{5, Break{0.3, {}}}}},  // a word without letters is not upper-case
    };
    for (const auto& c : cases) EXPECT_EQ(SubtitleRowBreaks::breaks(c.text), c.expected) << c.text;
}

TEST(SubtitleRowBreaks, ChineseRules) {
    // Never before closing marks or small kana, never after opening brackets.
    const auto b = SubtitleRowBreaks::breaks("你好，（世界）「好」ぁ");
    for (std::int64_t p : {2, 6, 9, 10}) EXPECT_FALSE(b.count(p)) << p;  // before ， ） 」 ぁ
    for (std::int64_t p : {4, 8}) EXPECT_FALSE(b.count(p)) << p;         // after （ 「
    EXPECT_TRUE(b.count(3));                                             // after ， before （
    EXPECT_FALSE(SubtitleRowBreaks::breaks("3个人").count(1));

    // 的 attaches: a break before it costs 1.0 more than before a plain single character.
    // Both are pairs of single-character words: +0.25 after one, +0.3 more before another.
    ASSERT_EQ(SubtitleCJKWords::words("书的").size(), 2u);
    ASSERT_EQ(SubtitleCJKWords::words("书猫").size(), 2u);
    EXPECT_NEAR(SubtitleRowBreaks::breaks("书的").at(1).cost, 1.55, 1e-12);
    EXPECT_NEAR(SubtitleRowBreaks::breaks("书猫").at(1).cost, 0.55, 1e-12);

    // After 。 and before a two-character word in no list: -0.6.
    const std::string text = "好。北京";
    const auto after = SubtitleRowBreaks::breaks(text);
    ASSERT_TRUE(after.count(2));
    EXPECT_NEAR(after.at(2).cost, -0.6, 1e-12);  // no word ends at the full stop
}

TEST(SubtitleRowBreaks, InsideWordCostsTwoMore) {
    const std::string text = "我们北京";
    const auto words = SubtitleCJKWords::words(text);
    ASSERT_NE(std::find(words.begin(), words.end(), SubtitleTextRange{2, 2}), words.end());
    const auto b = SubtitleRowBreaks::breaks(text);
    ASSERT_TRUE(b.count(3));
    EXPECT_EQ(b.at(3).insideWord, (SubtitleTextRange{2, 2}));
    EXPECT_NEAR(b.at(3).cost, 2.0, 1e-12);  // no word starts or ends at 3
    ASSERT_TRUE(b.count(2));
    EXPECT_FALSE(b.at(2).insideWord);
    EXPECT_NEAR(b.at(2).cost, 1.0, 1e-12);  // after 我们, a forward-binding pronoun
    EXPECT_EQ(SubtitleRowBreaks::breaks(text), b);  // second time from the cache
    const auto shared = SubtitleRowBreaks::sharedBreaks(text);
    ASSERT_TRUE(shared);
    EXPECT_EQ(*shared, b);
    EXPECT_EQ(SubtitleRowBreaks::sharedBreaks(text), shared) << "the cached map itself, not a copy";
}

TEST(SubtitleRowBreaks, QuantitiesStayTogether) {
    // 三 + 个: the measure word closes a quantity (+1) and is a lone character (+0.25);
    // before 个 the numeral binds (+1) and two single characters meet (+0.55).
    ASSERT_EQ(SubtitleCJKWords::words("三个苹果").size(), 3u);
    const auto b = SubtitleRowBreaks::breaks("三个苹果");
    EXPECT_NEAR(b.at(2).cost, 1.25, 1e-12);
    EXPECT_NEAR(b.at(1).cost, 1.55, 1e-12);
}
