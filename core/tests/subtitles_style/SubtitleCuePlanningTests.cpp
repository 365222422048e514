/*
 * Checks how timed words become subtitle cues: words are grouped into sentences, a group is
 * divided into clauses, short clauses are merged, ranges too long for one cue are split, and the
 * text is broken into lines. Ranges are half-open pairs of word indices, and a cut of i falls
 * before word i. The helpers lay words on a fixed time grid, so the expected results can be worked
 * out by hand.
 */
#include <gtest/gtest.h>

#include "core/subtitles/SubtitleCuePlanning.h"

using namespace tavlen;
using namespace tavlen::SubtitleSegmenter;

namespace {

PlacedWord word(std::string text, double start, double end) {
    PlacedWord w;
    w.text = std::move(text);
    w.start = start;
    w.end = end;
    return w;
}

// Words 0.3 s long, 0.05 s apart, unless a pause is asked for before a word.
Words spoken(const std::vector<std::string>& texts, std::map<std::size_t, double> pauses = {}) {
    Words out;
    double t = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // t already lies 0.05 past the previous word, so that much is taken off to make the
        // silence exactly the requested length: a pause of 0.3 before word 1 starts it at 0.6,
        // after word 0 ended at 0.3.
        if (pauses.count(i)) t += pauses[i] - 0.05;
        out.push_back(word(texts[i], t, t + 0.3));
        t += 0.35;
    }
    return out;
}

Config config() {
    Config c;
    c.maxLineCount = 2;
    c.maxLineUnits = 20;
    c.minCueDuration = 1;
    c.maxCueDuration = 6;
    c.pauseThreshold = 0.8;
    c.minClauseDuration = 0.6;
    c.trailingHold = 0.2;
    c.splitsAtClauses = true;
    return c;
}

}  // namespace

TEST(SubtitleCutCandidates, TextHelpers) {
    EXPECT_EQ(lastVisibleCharacter("ok.  "), ".");
    EXPECT_EQ(lastVisibleCharacter("a\n"), "a");
    EXPECT_EQ(lastVisibleCharacter(""), std::nullopt);
    EXPECT_EQ(lastVisibleCharacter(" \n\t"), std::nullopt);
    EXPECT_TRUE(startsWithCapital("\u201CHello"));
    EXPECT_FALSE(startsWithCapital("123"));
    EXPECT_FALSE(startsWithCapital("1a B"));
    const Words w = spoken({"Hello,", " world."});
    // The joined text loses the comma and the closing full stop of its words. The duration runs
    // from the first start to the last end, gap included: 0.3 + 0.05 + 0.3.
    EXPECT_EQ(text({0, 2}, w), "Hello world");
    EXPECT_EQ(text({1, 1}, w), "");
    EXPECT_DOUBLE_EQ(duration({0, 2}, w), 0.65);
    EXPECT_EQ(duration({1, 1}, w), 0);
}

TEST(SubtitleCutCandidates, CandidatesKeepChineseWordsWhole) {
    EXPECT_TRUE(breakCandidates(spoken({"one"})).empty());
    EXPECT_EQ(breakCandidates(spoken({"a", " b", " c"})), (CutSet{1, 2}));
    // One character per word; the tokenizer finds 我们 and 北京.
    EXPECT_EQ(breakCandidates(spoken({"我", "们", "北", "京"})), (CutSet{2}));
}

TEST(SubtitleCutCandidates, CostTable) {
    struct Case {
        const char* name;
        Words words;
        std::size_t at;
        bool fullWidth;
        double cost;
    };
    // A lower cost marks a better place to cut, and the parts add up: a final particle is -0.35,
    // and a 0.3 s pause takes off another 0.35 to reach -0.7. The same pause before a link word,
    // itself worth -0.3, gives -0.65. Positive costs protect words that belong together, such as
    // an article and what follows it.
    const Case cases[] = {
        {"after an article", spoken({"the", " big", " dog"}), 1, false, 1},
        {"plain", spoken({"the", " big", " dog"}), 2, false, 0},
        {"pause before a link word", spoken({"cats", " and", " dogs"}, {{1, 0.3}}), 1, false, -0.65},
        {"after a comma", spoken({"well,", " maybe"}), 1, false, -0.35},
        {"inside a name", spoken({"New", " York"}), 1, false, 0.5},
        {"before I", spoken({"Then", " I"}), 1, false, 0},
        {"before I'm", spoken({"Then", " I'm"}), 1, false, 0},
        {"before an attached particle", spoken({"猫", "的"}), 1, true, 1.0},
        {"after a final particle", spoken({"好吗", "猫"}), 1, true, -0.35},
        {"after a final particle and a pause", spoken({"好吗", "猫"}, {{1, 0.3}}), 1, true, -0.7},
        {"long full-width word", {word("北京", 0, 0.5), word("猫", 0.55, 0.8)}, 1, true, -0.25},
        {"forward-binding word before the cut", spoken({"猫", "和", "狗"}), 2, true, 1.0},
        {"clause opener after the cut", spoken({"猫", "如", "果"}), 1, true, -0.3},
    };
    for (const auto& c : cases) {
        CutSet all;
        for (std::size_t i = 1; i < c.words.size(); ++i) all.insert(i);
        EXPECT_NEAR(breakCost(c.at, c.words, all, c.fullWidth), c.cost, 1e-9) << c.name;
    }
}

TEST(SubtitleCuePlanning, SentenceGroupsTable) {
    struct Case {
        const char* name;
        Words words;
        std::vector<std::size_t> sizes;
    };
    // A group ends after sentence punctuation or a pause longer than 0.8; a pause of exactly 0.8
    // does not end it. The stops in U.S. and e.g. are passed over, but the one in Dr. counts as an
    // end.
    const Case cases[] = {
        {"acronym", spoken({"The", " U.S.", " team", " won."}), {4}},
        {"e.g.", spoken({"like", " e.g.", " this"}), {3}},
        {"Dr. ends", spoken({"Ask", " Dr.", " Smith"}), {2, 1}},
        {"question", spoken({"Why?", " Because"}), {1, 1}},
        {"Chinese full stop", spoken({"好。", "走"}), {1, 1}},
        {"long pause", spoken({"wait", " here"}, {{1, 0.9}}), {1, 1}},
        {"pause equal to the threshold", {word("wait", 0, 0.5), word(" here", 1.3, 1.6)}, {2}},
        {"no words", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> sizes;
        for (const auto& g : SpeechTranscript::sentenceGroups(c.words, 0.8)) sizes.push_back(g.size());
        EXPECT_EQ(sizes, c.sizes) << c.name;
    }
}

TEST(SubtitleCuePlanning, ToleranceOnLimits) {
    Config c = config();
    // Adding doubles can overshoot a limit by a hair, as 0.1 + 0.2 does, so limits allow a tiny
    // excess, yet one smaller than 2e-9. The same holds for the line widths below.
    c.maxCueDuration = 0.3;
    const Words exact{word("a", 0, 0.1), word(" b", 0.2, 0.1 + 0.2)};  // 0.30000000000000004 s
    EXPECT_TRUE(fits({0, 2}, exact, c));
    const Words over{word("a", 0, 0.1), word(" b", 0.2, 0.3 + 2e-9)};
    EXPECT_FALSE(fits({0, 2}, over, c));
    c.maxLineUnits = 1.5;  // "a b" is 1.5 units
    c.maxCueDuration = 6;
    EXPECT_EQ(lines({0, 2}, exact, c), (std::vector<std::string>{"a b"}));
    c.maxLineUnits = 1.5 - 2e-9;
    EXPECT_EQ(lines({0, 2}, exact, c), (std::vector<std::string>{"a", "b"}));
    c.maxLineCount = 1;
    EXPECT_EQ(lines({0, 2}, exact, c), std::nullopt);
}

TEST(SubtitleCuePlanning, CueRangesOfGroups) {
    const Config c = config();
    // Fits one cue.
    EXPECT_EQ(cueRanges(spoken({"Hello", " there", " friend."}), c, 10), (Ranges{{0, 3}}));
    EXPECT_TRUE(cueRanges({}, c, 0).empty());

    // Too long for one cue: two balanced cues.
    std::vector<std::string> texts(24, " word");
    texts[0] = "word";
    // At half a unit per character, all 24 words make 59.5 units and last 8.35 s, past both the 40
    // units of two lines and the 6 s limit. Twelve words make 29.5 units in 4.15 s.
    EXPECT_EQ(cueRanges(spoken(texts), c, 100), (Ranges{{0, 12}, {12, 24}}));

    // A short opening clause merges into the next one.
    const Words yes = spoken({"Yes,", " I", " think", " so", " really."});
    EXPECT_EQ(clauseRanges(yes), (Ranges{{0, 1}, {1, 5}}));
    EXPECT_EQ(mergingShortClauses(clauseRanges(yes), yes, c, 10), (Ranges{{0, 5}}));
    EXPECT_EQ(cueRanges(yes, c, 10), (Ranges{{0, 5}}));

    // With clause splitting off, the group is one clause.
    Config whole = c;
    whole.splitsAtClauses = false;
    whole.maxCueDuration = 1.0;
    const Words two = spoken({"First", " part", " here,", " second", " part", " there"});
    const auto ranges = cueRanges(two, whole, 10);
    // The group lasts 2.05 s against a limit of 1, so at least two cues are needed. The checks
    // that follow state what a split must keep: the cues cover all the words, without gap or
    // overlap, and each one fits.
    ASSERT_GE(ranges.size(), 2u);
    EXPECT_EQ(ranges.front().lo, 0u);
    EXPECT_EQ(ranges.back().hi, two.size());
    for (std::size_t i = 1; i < ranges.size(); ++i) EXPECT_EQ(ranges[i].lo, ranges[i - 1].hi);
    for (const auto& r : ranges) EXPECT_TRUE(fits(r, two, whole));
    // No words still give one empty clause, whereas cueRanges returns nothing for them.
    EXPECT_EQ(clauseRanges({}), (Ranges{{0, 0}}));
}

TEST(SubtitleCuePlanning, MergePrefersShortNeighbourThenShorterOne) {
    const Config c = config();
    // Clauses: [long] [short] [short]; the middle one merges with its too-short right neighbour.
    const Words w{word("One", 0, 0.3),       word(" two", 0.35, 0.65), word(" three,", 0.7, 1.0),
                  word(" ok,", 1.05, 1.2),   word(" no", 1.25, 1.45)};
    EXPECT_EQ(mergingShortClauses(Ranges{{0, 3}, {3, 4}, {4, 5}}, w, c, 10), (Ranges{{0, 3}, {3, 5}}));
    // The merged clause is examined again: still too short, it joins the first one too.
    EXPECT_EQ(mergingShortClauses(Ranges{{0, 3}, {3, 4}, {4, 5}}, w, c, 1.5), (Ranges{{0, 5}}));
    // Neither merge fits: it stays.
    Config tight = c;
    tight.maxLineCount = 1;
    tight.maxLineUnits = 7;
    EXPECT_EQ(mergingShortClauses(Ranges{{0, 3}, {3, 4}}, w, tight, 10), (Ranges{{0, 3}, {3, 4}}));
}

TEST(SubtitleCuePlanning, SplitRangeEdges) {
    const Config c = config();
    // A single word is never cut, however long.
    const Words one{word("Supercalifragilisticexpialidociousness-and-more-and-more", 0, 20)};
    EXPECT_EQ(splitRange({0, 1}, one, {}, c, 30), (Ranges{{0, 1}}));
    // A step between allowed cuts does not fit: greedy filling.
    Config shortCues = c;
    shortCues.maxCueDuration = 0.7;
    const Words w = spoken({"a", " b", " c", " d"});
    // Two words last 0.65 s and fit in 0.7; three last 1.0 and do not. A cut at 2 works as it is,
    // but a cut at 3 leaves a first piece that is too long, so it is passed over and the cues are
    // filled word by word.
    EXPECT_EQ(splitRange({0, 4}, w, CutSet{2}, shortCues, 10), (Ranges{{0, 2}, {2, 4}}));
    EXPECT_EQ(splitRange({0, 4}, w, CutSet{3}, shortCues, 10), (Ranges{{0, 2}, {2, 4}}));
}

TEST(SubtitleCuePlanning, BestSplitOfOneCue) {
    const Config c = config();
    const Words w = spoken({"a", " b", " c"});
    const SplitModel model = splitModel({0, 3}, w, c, 10);
    // The model has just two positions here, the start and the end, so [0][1] is the whole range
    // as one cue. Three cues would need two inner cuts, so that request fails.
    ASSERT_TRUE(model.feasible[0][1]);
    const auto result = bestSplit(1, 2.5, model);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->cuts.empty());
    const double d = (model.units[0][1] - 2.5) / 2.5;
    EXPECT_NEAR(result->cost, d * d + model.penalty[0][1], 1e-9);
    EXPECT_FALSE(bestSplit(3, 1, model)) << "three cues from two positions";
}

TEST(SubtitleCuePlanning, TwoLineTextTable) {
    Config c = config();
    c.maxLineUnits = 9.5;
    const Words six = spoken({"abc", " abc", " abc", " abc", " abc", " abc"});
    EXPECT_EQ(lines({0, 6}, six, c), (std::vector<std::string>{"abc abc abc abc abc", "abc"}));
    // Greedy filling puts five words, 19 characters or 9.5 units, on the first line and leaves one
    // alone; twoLineText moves the break to even the widths out at three and three.
    EXPECT_EQ(twoLineText({0, 6}, six, c), (std::vector<std::string>{"abc abc abc", "abc abc abc"}));
    // Equal balance either way: the cut whose first line is not the wider wins.
    c.maxLineUnits = 7.5;
    EXPECT_EQ(twoLineText({0, 5}, six, c), (std::vector<std::string>{"abc abc", "abc abc abc"}));
    // One greedy line, or more than two lines allowed: the greedy lines.
    EXPECT_EQ(twoLineText({0, 2}, six, c), (std::vector<std::string>{"abc abc"}));
    c.maxLineCount = 3;
    EXPECT_EQ(twoLineText({0, 5}, six, c), lines({0, 5}, six, c));
}
