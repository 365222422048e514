/*
 * Checks the functions that tie timed words to the text of a cue. A word holds a location and
 * length in UTF-16 units and times counted from the start of its cue, so moving, splitting or
 * merging cues has to shift them. align builds such words from recognized ones, activeRange and
 * changeTimes read them, and keepInPlace, split, merged and realigned carry them through edits.
 * The last test goes through JSON, to bring in extreme integers the way a project file would.
 */
#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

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

// A cue as a project file stores it, with the given word ranges.
SubtitleCue savedCue(const std::string& text, const std::string& start, const std::string& words) {
    // The end is the start with ".5" pasted behind it, so start must be a whole number: "10" gives
    // 10.5. The text goes in unescaped and must hold no quotes or backslashes.
    return SubtitleCue::fromJson(nlohmann::ordered_json::parse(
        R"({"id":"0284AA4C-5648-4BC3-B306-CF07486ED9C0","index":1,"start":)" + start + R"(,"end":)" + start +
        R"(.5,"text":")" + text +
        R"(","styleName":"Default","layer":0,"name":"","effect":"","words":)" + words + "}"));
}

}  // namespace

TEST(SubtitleCueWords, AlignTable) {
    struct Case {
        std::vector<RecognizedWord> words;
        std::string text;
        double cueStart;
        std::optional<WordList> expected;
    };
    // Recognized times are absolute and the results relative: "world" at 1.0 in a cue starting at
    // 0.5 gets 0.5. A letter skipped before or between words fails the whole alignment, while
    // letters left over after the last word are allowed. Case is ignored, and "..." adds no entry
    // beside a real word.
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
        // Both are empty here, as the assertion has already ended the test on a mismatch; going on
        // would dereference an empty optional.
        if (!got) continue;
        ASSERT_EQ(got->size(), c.expected->size());
        for (std::size_t i = 0; i < got->size(); ++i) {
            EXPECT_EQ((*got)[i].location, (*c.expected)[i].location);
            EXPECT_EQ((*got)[i].length, (*c.expected)[i].length);
            // Subtracting the cue start rounds (0.9 - 0.5 is not exactly 0.4), hence the
            // tolerance.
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
    // A word stays lit through the pause after it: the first ends at 10.3 but is still active at
    // 10.4, until the next starts at 10.5. The last one goes out at its own end, 10 + 1.8 = 11.8,
    // which is itself excluded.
    for (const auto& c : {Case{9.9, std::nullopt}, Case{10, SubtitleTextRange{0, 3}}, Case{10.4, SubtitleTextRange{0, 3}},
                          Case{10.5, SubtitleTextRange{4, 3}}, Case{11.79, SubtitleTextRange{8, 5}},
                          Case{11.8, std::nullopt}})
        EXPECT_EQ(activeRange(cue, c.t), c.expected) << c.t;
    // The tag is five units long, so {5, 3} is exactly "one", yet a text with an override tag
    // lights nothing.
    EXPECT_EQ(activeRange(cueWith(0, 2, "{\\i1}one", WordList{{5, 3, 0, 1}}), 0.5), std::nullopt);
    EXPECT_EQ(activeRange(cueWith(0, 2, "one", WordList{{1, 5, 0, 1}}), 0.5), std::nullopt);  // outside the text
    EXPECT_EQ(activeRange(cueWith(0, 2, "one", WordList{}), 0.5), std::nullopt);
    // Absolute times at which the lit word changes. The cue's own start, 10, is not among them,
    // nor is 10.3, where the first word ends but stays lit.
    EXPECT_EQ(changeTimes(cue), (std::vector<double>{10.5, 11.0, 11.8}));
    EXPECT_TRUE(changeTimes(cueWith(0, 1, "x", std::nullopt)).empty());
}

TEST(SubtitleCueWords, KeepInPlaceSplitAndMerge) {
    auto cue = cueWith(10.5, 12, "x", WordList{{0, 1, 1.0, 1.2}});
    // The second argument is the start before the move. The word was heard at 10 + 1.0 = 11.0,
    // which is 0.5 after the new start of 10.5.
    keepInPlace(cue, 10);
    EXPECT_NEAR((*cue.words)[0].start, 0.5, 1e-12);
    EXPECT_NEAR((*cue.words)[0].end, 0.7, 1e-12);

    const auto whole = cueWith(10, 12, "Hello world", WordList{{0, 5, 0, 0.5}, {6, 5, 1.2, 1.6}});
    // "world" is heard at 10 + 1.2 = 11.2, so in a half starting at 11.0 it begins at 0.2, and its
    // location drops from 6 to 0.
    const auto parts = split(whole, "Hello", "world", 11.0);
    EXPECT_EQ(parts.first, (WordList{{0, 5, 0, 0.5}}));
    ASSERT_TRUE(parts.second);
    EXPECT_EQ((*parts.second)[0].location, 0);
    EXPECT_NEAR((*parts.second)[0].start, 0.2, 1e-12);
    EXPECT_FALSE(split(whole, "Hello wor", "world", 11).first) << "overlapping parts";
    // "Help" does not begin the whole text, and that costs the second half its words too, although
    // "world" does end it.
    EXPECT_FALSE(split(whole, "Help", "world", 11).second);

    const auto ab = cueWith(0, 1, "ab", WordList{{0, 2, 0.1, 0.5}});
    const auto empty = cueWith(1, 2, "", std::nullopt);
    const auto cd = cueWith(2, 3, "cd", WordList{{0, 2, 0.2, 0.4}});
    // The empty cue adds neither text nor a separator, and its missing words do no harm: "cd"
    // lands at 2 + 1 = 3 and its times move by 2. A cue with text but no words, as below, leaves
    // the merged cue without any.
    const auto m = merged({ab, empty, cd}, 0);
    EXPECT_EQ(m, (WordList{{0, 2, 0.1, 0.5}, {3, 2, 2.2, 2.4}}));
    EXPECT_FALSE(merged({ab, cueWith(1, 2, "no words", std::nullopt)}, 0));
}

TEST(SubtitleCueWords, RealignAndMatchingCount) {
    const WordList hw{{0, 5, 0, 0.5}, {6, 5, 0.6, 1.0}};
    // "brave" is new and gets no timing; "world" keeps its times and moves to 7 + 6 = 13. In the
    // next row the added letter lengthens the first word instead.
    EXPECT_EQ(realigned(hw, "Hello world", "Hello, brave world", false), (WordList{{0, 5, 0, 0.5}, {13, 5, 0.6, 1.0}}));
    EXPECT_EQ(realigned(hw, "Hello world", "Helloo world", false), (WordList{{0, 6, 0, 0.5}, {7, 5, 0.6, 1.0}}));
    EXPECT_EQ(realigned(hw, "Hello world", "Hello world", false), hw);
    EXPECT_FALSE(realigned(WordList{}, "a", "a", false));
    EXPECT_FALSE(realigned(std::nullopt, "a", "b", false));
    EXPECT_FALSE(realigned(hw, "Hello world", "", false));
    const WordList chinese{{0, 2, 0, 1}};
    // The flag lets the traditional and simplified forms match; without it no character agrees and
    // the words are lost.
    EXPECT_EQ(realigned(chinese, "說話", "说话", true), chinese);
    EXPECT_FALSE(realigned(chinese, "說話", "说话", false));
    EXPECT_EQ(matchingCharacterCount("Hello, World", "hello world", false), 10);
    EXPECT_EQ(matchingCharacterCount("Hello", "?!.", false), 0);
}

// Word ranges read from a file can lie anywhere; sums near the largest integer must not wrap
// into the text.
TEST(SubtitleCueWords, RangesNearTheIntegerBoundsFromAFile) {
    // Kept as strings because they are pasted into the JSON; they are the bounds of a signed
    // 64-bit integer.
    constexpr const char* top = "9223372036854775807";
    constexpr const char* bottom = "-9223372036854775808";
    auto word = [](const std::string& location, const std::string& length) {
        return R"({"location":)" + location + R"(,"length":)" + length + R"(,"start":0,"end":0.5})";
    };
    constexpr std::int64_t maxPos = std::numeric_limits<std::int64_t>::max();

    struct SplitCase {
        const char* name;
        std::string words;
        std::size_t firstCount;   // words kept by the first half
        std::size_t secondCount;  // words kept by the second half
    };
    // Wrapped, top + 10 would turn negative and fall into the first half. The word from 3 to
    // beyond the end crosses from "Hello" into "world", so neither half keeps it. Twice the bottom
    // would wrap to 0; held at the bottom, it counts to the first half.
    const SplitCase splits[] = {
        {"location at the top", "[" + word("0", "5") + "," + word(top, "10") + "]", 1, 1},
        {"length at the top", "[" + word("0", "5") + "," + word("3", top) + "]", 1, 0},
        {"both at the bottom", "[" + word(bottom, bottom) + "]", 1, 0},
    };
    for (const auto& c : splits) {
        const auto parts = split(savedCue("Hello world", "10", c.words), "Hello", "world", 11);
        EXPECT_EQ(parts.first ? parts.first->size() : 0, c.firstCount) << c.name;
        EXPECT_EQ(parts.second ? parts.second->size() : 0, c.secondCount) << c.name;
    }

    // A word from position 2 to beyond the end still covers "llo world" when the text is edited.
    EXPECT_EQ(realigned(savedCue("Hello world", "0", "[" + word("2", top) + "]").words, "Hello world",
                        "Hello, world", false),
              (WordList{{2, 10, 0, 0.5}}));

    // Merged after another cue, a word at the top stays out of the text instead of wrapping.
    const auto joined = merged({savedCue("ab", "0", "[" + word("0", "1") + "]"),
                                 savedCue("cd", "1", "[" + word(top, "1") + "]")},
                                0);
    ASSERT_TRUE(joined);
    ASSERT_EQ(joined->size(), 2u);
    // The text of the second cue begins at 2 + 1 = 3, and 3 more than the largest value stays at
    // that value.
    EXPECT_EQ((*joined)[1].location, maxPos);
}
