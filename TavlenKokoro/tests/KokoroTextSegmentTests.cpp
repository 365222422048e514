/*
 * Checks how text is cut into segments, each with a kind, its text and a range. The general and
 * the Chinese cutter run over separate tables of SegmentCase, and each compares the whole result,
 * so a wrong kind, text or range fails the case. Ranges are half-open and count UTF-16 units,
 * while the strings themselves are UTF-8. Smaller tests at the end pin the character checks and
 * the table of number locales that the cutting and spelling of numbers build on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TavlenKokoro/KokoroTextSegment.h"

namespace tavlen {

// Found by the test framework through the argument's namespace.
void PrintTo(const KokoroTextSegment& s, std::ostream* os) {
    *os << "{" << static_cast<int>(s.kind) << ", \"" << s.text << "\", " << s.range.lowerBound << ".."
        << s.range.upperBound << "}";
}

namespace {

using Kind = KokoroTextSegment::Kind;

// One input with its full expected cut. The ranges follow on from each other: each segment starts
// where the one before it ended, the first at 0. The name becomes part of the test name, so it may
// hold only letters, digits and underscores.
struct SegmentCase {
    const char* name;
    std::string text;
    std::vector<KokoroTextSegment> expected;
};

class GeneralSegments : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(GeneralSegments, CutsTheTextWithoutGaps) {
    EXPECT_EQ(KokoroTextSegment::segments(GetParam().text), GetParam().expected);
}

// The offsets show the unit of counting. The emoji takes two UTF-16 units, so the letter after it
// starts at 2; "cafe" with a combining accent is five units, so the "!" starts at 5. A comma joins
// a number only when a digit follows: "1,299.99" is one segment at 9..17, but "1," is cut into
// two.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeneralSegments,
    ::testing::Values(
        SegmentCase{"empty", "", {}},
        SegmentCase{"price", "It costs 1,299.99",
                    {{Kind::word, "It", {0, 2}},
                     {Kind::space, " ", {2, 3}},
                     {Kind::word, "costs", {3, 8}},
                     {Kind::space, " ", {8, 9}},
                     {Kind::number, "1,299.99", {9, 17}}}},
        SegmentCase{"contraction", "don't don\u2019t",
                    {{Kind::word, "don't", {0, 5}}, {Kind::space, " ", {5, 6}},
                     {Kind::word, "don\u2019t", {6, 11}}}},
        SegmentCase{"wordThenNumber", "abc123",
                    {{Kind::word, "abc", {0, 3}}, {Kind::number, "123", {3, 6}}}},
        SegmentCase{"blankThenLineBreak", "a \nb",
                    {{Kind::word, "a", {0, 1}}, {Kind::space, " \n", {1, 3}}, {Kind::word, "b", {3, 4}}}},
        SegmentCase{"crlfIsOneSpace", "a\r\nb",
                    {{Kind::word, "a", {0, 1}}, {Kind::space, "\r\n", {1, 3}}, {Kind::word, "b", {3, 4}}}},
        SegmentCase{"hyphenBetweenWords", "well-known",
                    {{Kind::word, "well", {0, 4}}, {Kind::punctuation, "-", {4, 5}},
                     {Kind::word, "known", {5, 10}}}},
        SegmentCase{"percent", "50%", {{Kind::number, "50%", {0, 3}}}},
        SegmentCase{"doublePercentStopsAfterFirst", "5%%",
                    {{Kind::number, "5%", {0, 2}}, {Kind::punctuation, "%", {2, 3}}}},
        SegmentCase{"trailingCommaEndsRun", "1,",
                    {{Kind::number, "1", {0, 1}}, {Kind::punctuation, ",", {1, 2}}}},
        SegmentCase{"separatorNeedsDigitAfter", "1,a",
                    {{Kind::number, "1", {0, 1}}, {Kind::punctuation, ",", {1, 2}},
                     {Kind::word, "a", {2, 3}}}},
        SegmentCase{"fullWidthNumber", "\uFF15\uFF10\uFF05",
                    {{Kind::number, "\uFF15\uFF10\uFF05", {0, 3}}}},
        SegmentCase{"emojiIsTwoUnits", "\U0001F600a",
                    {{Kind::punctuation, "\U0001F600", {0, 2}}, {Kind::word, "a", {2, 3}}}},
        SegmentCase{"combiningMarkStaysInWord", "cafe\u0301!",
                    {{Kind::word, "cafe\u0301", {0, 5}}, {Kind::punctuation, "!", {5, 6}}}},
        SegmentCase{"leadingApostrophe", "'tis",
                    {{Kind::word, "'tis", {0, 4}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses the same case type as the general cutter, but the kinds differ: here a run of ASCII letters
// is latin and word is left to ideographs.
class ChineseSegments : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(ChineseSegments, CutsTheTextWithoutGaps) {
    EXPECT_EQ(KokoroTextSegment::chineseSegments(GetParam().text), GetParam().expected);
}

// Characters outside the known groups stand alone as punctuation, as the accented letter, the
// curly apostrophe and each kana do. An ideograph beyond the BMP is a surrogate pair, so it and
// the plain one after it span 0..3 as a single word.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChineseSegments,
    ::testing::Values(
        SegmentCase{"latinThenIdeographs", "iPhone\u624B\u673A",
                    {{Kind::latin, "iPhone", {0, 6}}, {Kind::word, "\u624B\u673A", {6, 8}}}},
        SegmentCase{"accentedLetterAlone", "caf\u00E9",
                    {{Kind::latin, "caf", {0, 3}}, {Kind::punctuation, "\u00E9", {3, 4}}}},
        SegmentCase{"asciiApostropheOnly", "it's it\u2019s",
                    {{Kind::latin, "it's", {0, 4}}, {Kind::space, " ", {4, 5}},
                     {Kind::latin, "it", {5, 7}}, {Kind::punctuation, "\u2019", {7, 8}},
                     {Kind::latin, "s", {8, 9}}}},
        SegmentCase{"numberAndFullWidthPunctuation", "\u6709\uFF15\uFF10\uFF05\u3002",
                    {{Kind::word, "\u6709", {0, 1}}, {Kind::number, "\uFF15\uFF10\uFF05", {1, 4}},
                     {Kind::punctuation, "\u3002", {4, 5}}}},
        SegmentCase{"kanaEachAlone", "\u3042\u3044",
                    {{Kind::punctuation, "\u3042", {0, 1}}, {Kind::punctuation, "\u3044", {1, 2}}}},
        SegmentCase{"ideographOutsideBmp", "\U00020000\u4E00",
                    {{Kind::word, "\U00020000\u4E00", {0, 3}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KokoroTextSegmentCharacters, DigitsAndIdeographs) {
    for (const char* digit : {"0", "5", "9", "\uFF10", "\uFF19"}) EXPECT_TRUE(KokoroTextSegment::isDigit(digit)) << digit;
    // "/" and ":" are the ASCII neighbours of 0 and 9, and U+FF1A follows the full-width 9, so
    // these catch a range that is one too wide. Digits of other scripts and superscripts do not
    // count, nor does empty text.
    for (const char* other : {"a", "/", ":", "\u0660", "\u00B2", "", "\uFF1A"})
        EXPECT_FALSE(KokoroTextSegment::isDigit(other)) << other;
    EXPECT_TRUE(KokoroTextSegment::containsIdeograph("\u4E2D"));
    // U+3007, the ideographic zero, lies outside the main CJK ideograph block, so a check of that
    // block alone would miss it.
    EXPECT_TRUE(KokoroTextSegment::containsIdeograph("\u3007"));
    EXPECT_FALSE(KokoroTextSegment::containsIdeograph("\u3042"));
    EXPECT_FALSE(KokoroTextSegment::containsIdeograph("a"));
}

TEST(KokoroTextSegmentLocales, TableAndDefault) {
    const auto& locales = KokoroTextSegment::numberLocales();
    EXPECT_EQ(locales.at("pt"), "pt_BR");
    EXPECT_EQ(locales.at("hi"), "hi_IN");
    // The size is pinned, so adding a locale means changing this test as well.
    EXPECT_EQ(locales.size(), 8u);
    EXPECT_FALSE(locales.contains("de"));
}

}  // namespace
}  // namespace tavlen
