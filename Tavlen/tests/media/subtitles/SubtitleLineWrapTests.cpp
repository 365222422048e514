// The subtitle line wrap: the break rules on hand-made glyph rows (no font involved), then
// whole texts through a real face, Latin and CJK.
#include "Tavlen/media/subtitles/SubtitleLineWrap.h"
#include "Tavlen/tests/media/MediaTestApp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tavlen {
namespace {

using SubtitleLineWrap::Glyph;
using SubtitleLineWrap::Line;

// A row of glyphs from a pattern: every character is one glyph 10 wide whose ink fills it,
// except ' ', a space with no ink.
std::vector<Glyph> row(const std::string& pattern) {
    std::vector<Glyph> out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        Glyph g;
        g.index = static_cast<std::int64_t>(i);
        g.isSpace = pattern[i] == ' ';
        g.advance = 10;
        g.inkLeft = 10.0 * static_cast<double>(i);
        g.inkRight = g.isSpace ? g.inkLeft : g.inkLeft + 10;
        out.push_back(g);
    }
    return out;
}

// The lines of a pattern after greedy breaking and balancing, as strings.
std::vector<std::string> wrapped(const std::string& pattern, double width, bool balance = true) {
    const auto g = row(pattern);
    std::vector<bool> breaks(g.size(), false);
    SubtitleLineWrap::greedyBreaks(g, breaks, width);
    if (balance) SubtitleLineWrap::balanceBreaks(g, breaks);
    std::vector<std::string> out;
    for (const Line& l : SubtitleLineWrap::lines(g, breaks, static_cast<std::int64_t>(pattern.size())))
        out.push_back(pattern.substr(static_cast<std::size_t>(l.range.location), static_cast<std::size_t>(l.range.length)));
    return out;
}

struct BreakCase {
    const char* name;
    std::string pattern;
    double width;
    bool balance;
    std::vector<std::string> lines;
};

TEST(SubtitleLineWrapBreaks, FollowTheRules) {
    const std::vector<BreakCase> cases = {
        {"fits", "ab cd", 60, true, {"ab cd"}},
        {"one word wider than the line stays", "abcdefgh", 30, true, {"abcdefgh"}},
        // Ink of "ab cd" is 50 wide: exactly the width counts as overflowing.
        {"ink exactly at the width breaks", "ab cd", 50, true, {"ab", "cd"}},
        {"just over the ink fits", "ab cd", 50.01, true, {"ab cd"}},
        {"greedy alone leaves a short last line", "aaaa bbbb c", 100, false, {"aaaa bbbb", "c"}},
        {"balancing moves the second word down", "aaaa bbbb c", 100, true, {"aaaa", "bbbb c"}},
        {"a line of one word keeps it", "aaaaaaaa b", 90, true, {"aaaaaaaa", "b"}},
        {"three lines", "aa bb cc dd ee ff", 60, true, {"aa bb", "cc dd", "ee ff"}},
        {"spaces never force a break", "ab      ", 20, true, {"ab"}},
    };
    for (const BreakCase& c : cases) EXPECT_EQ(wrapped(c.pattern, c.width, c.balance), c.lines) << c.name;
}

// Balancing as whole passes over every pair of neighbouring lines until none moves: what the
// balance must end with, however it gets there.
void balancedByWholePasses(const std::vector<Glyph>& g, std::vector<bool>& breaks) {
    auto lastInk = [&](std::size_t from, std::size_t downTo) -> std::optional<std::size_t> {
        for (std::size_t i = from + 1; i-- > downTo;)
            if (!g[i].isSpace) return i;
        return std::nullopt;
    };
    const std::size_t n = g.size();
    for (bool moved = true; moved;) {
        moved = false;
        std::vector<std::size_t> starts{0};
        for (std::size_t i = 1; i < n; ++i)
            if (breaks[i]) starts.push_back(i);
        for (std::size_t li = 0; li + 1 < starts.size(); ++li) {
            const std::size_t b = starts[li], a = starts[li + 1];
            const std::size_t p = li + 2 < starts.size() ? starts[li + 2] : n;
            const auto j = a > b ? lastInk(a - 1, b) : std::nullopt;
            if (!j) continue;
            std::optional<std::size_t> k;
            for (std::size_t c = *j; c > b && !k; --c)
                if (!g[c].isSpace && g[c - 1].isSpace) k = c;
            if (!k) continue;
            const std::size_t j2 = *k > b + 1 ? lastInk(*k - 1, b + 1).value_or(b) : b;
            const std::size_t e = p > a + 1 ? lastInk(p - 1, a + 1).value_or(a) : a;
            const double now = std::abs((g[*j].inkRight - g[b].inkLeft) - (g[e].inkRight - g[a].inkLeft));
            const double then = std::abs((g[j2].inkRight - g[b].inkLeft) - (g[e].inkRight - g[*k].inkLeft));
            if (then < now) {
                breaks[a] = false;
                breaks[*k] = true;
                starts[li + 1] = *k;
                moved = true;
            }
        }
    }
}

// Long paragraphs of words of every length, some spaces doubled, at many widths: the balance
// ends where whole passes end, line for line.
TEST(SubtitleLineWrapBreaks, BalancingALongParagraphEndsWhereWholePassesEnd) {
    std::mt19937 random(118);
    for (int round = 0; round < 60; ++round) {
        std::string pattern;
        const std::size_t length = round < 50 ? 50 + random() % 600 : 8000 + random() % 4000;
        while (pattern.size() < length) {
            pattern += std::string(1 + random() % 12, 'a');
            pattern += random() % 7 == 0 ? "  " : " ";
        }
        const double width = 40 + static_cast<double>(random() % 500);
        const auto g = row(pattern);
        std::vector<bool> greedy(g.size(), false);
        SubtitleLineWrap::greedyBreaks(g, greedy, width);
        std::vector<bool> ours = greedy, passes = greedy;
        SubtitleLineWrap::balanceBreaks(g, ours);
        balancedByWholePasses(g, passes);
        ASSERT_EQ(ours, passes) << "round " << round << ", width " << width << ": " << pattern;
    }
}

TEST(SubtitleLineWrapBreaks, LineRangesLeaveOutOuterSpaces) {
    const auto g = row("  ab cd  ");
    const Line l = SubtitleLineWrap::line(0, g.size(), g, 9);
    EXPECT_EQ(l.range, (SubtitleTextRange{2, 5}));
    EXPECT_DOUBLE_EQ(l.width, 50);  // a, b, the inner space, c, d
    const auto spaces = row("   ");
    const Line blank = SubtitleLineWrap::line(1, 3, spaces, 3);
    EXPECT_EQ(blank.range, (SubtitleTextRange{1, 0}));
    EXPECT_EQ(blank.width, 0);
}

TEST(SubtitleLineWrapBreaks, PrewrapJoinsLinesAndMovesHighlights) {
    const std::string text = "hello big world";
    const std::vector<Line> lines = {{{0, 9}, 0}, {{10, 5}, 0}};
    // "big" at 6..9 and "wo" of "world" at 10..12, plus one range across the break.
    const auto [joined, ranges] = SubtitleLineWrap::prewrap(lines, text, {{6, 3}, {10, 2}, {8, 4}});
    EXPECT_EQ(joined, "hello big\nworld");
    EXPECT_EQ(ranges, (std::vector<SubtitleTextRange>{{6, 3}, {8, 1}, {10, 2}, {10, 2}}));
    const auto [none, noRanges] = SubtitleLineWrap::prewrap({}, text, {{0, 2}});
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(noRanges.empty());
}

class SubtitleLineWrapFace : public ::testing::Test {
protected:
    void SetUp() override { mediatest::app(); }
    std::vector<Line> wrap(const std::string& text, double width, double size = 56) {
        return SubtitleLineWrap::wrap(text, SubtitleFontScale::runs(text, style), style, {}, size, 0, width, 1);
    }
    std::vector<std::string> texts(const std::string& text, const std::vector<Line>& lines) {
        const QString whole = QString::fromStdString(text);
        std::vector<std::string> out;
        for (const Line& l : lines) out.push_back(whole.mid(l.range.location, l.range.length).toStdString());
        return out;
    }
    BurnInStyle style = BurnInStyle::defaultStyle();
};

TEST_F(SubtitleLineWrapFace, BlankParagraphsGiveNoLines) {
    EXPECT_TRUE(wrap("", 1000).empty());
    EXPECT_TRUE(wrap("    ", 1000).empty());
    EXPECT_TRUE(wrap("\n\n", 1000).empty());
    // Only U+0020 counts as a space: a paragraph of tabs is a line.
    EXPECT_EQ(wrap("\t\t", 1000).size(), 1u);
    const std::string text = "first\n\nsecond";
    EXPECT_EQ(texts(text, wrap(text, 1000)), (std::vector<std::string>{"first", "second"}));
}

TEST_F(SubtitleLineWrapFace, LongLatinTextWrapsIntoLinesThatFit) {
    const std::string text = "The quick brown fox jumps over the lazy dog while the band plays on";
    const auto lines = wrap(text, 800);
    ASSERT_GE(lines.size(), 2u);
    std::string rejoined;
    for (const std::string& t : texts(text, lines)) rejoined += (rejoined.empty() ? "" : " ") + t;
    EXPECT_EQ(rejoined, text);
    for (const Line& l : lines) {
        EXPECT_GT(l.width, 0);
        EXPECT_LT(l.width, 800 + 56);  // advances may pass the ink by a little
    }
    // Lines are lengths in font-size units: twice the size, about twice the width.
    const auto small = wrap("wide", 10000, 28), big = wrap("wide", 10000, 56);
    EXPECT_NEAR(big[0].width, 2 * small[0].width, 0.01 * big[0].width);
}

TEST_F(SubtitleLineWrapFace, CJKBreaksBetweenCharactersAndEvensLines) {
    const std::string text = "今天我们一起去公园散步然后在湖边吃午饭再回家休息";
    const auto one = wrap(text, 100000);
    ASSERT_EQ(one.size(), 1u);
    const auto lines = wrap(text, one[0].width * 0.6);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].range.location + lines[0].range.length, lines[1].range.location);
    EXPECT_EQ(lines[1].range.location + lines[1].range.length, QString::fromStdString(text).size());
    // Evened out: neither line holds less than a third of the text.
    EXPECT_GT(lines[0].range.length, 8);
    EXPECT_GT(lines[1].range.length, 8);
}

TEST_F(SubtitleLineWrapFace, OneFaceLineIsTheFontSizeHigh) {
    const std::string text = "Line";
    const auto m = SubtitleLineWrap::lineMetrics(SubtitleFontScale::runs(text, style), text, style, 56);
    EXPECT_NEAR(m.above + m.below, 56, 1e-9);
    EXPECT_GT(m.above, m.below);
    EXPECT_NEAR(m.ascent + m.descent, 56, 1.0);
}

}  // namespace
}  // namespace tavlen
