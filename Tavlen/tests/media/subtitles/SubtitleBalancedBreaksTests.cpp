// The balanced rows of CJK subtitle paragraphs, on hand-made glyph rows: the fewest rows that
// fit, the most even split among them, and the pieces that cannot be broken.
#include "Tavlen/media/subtitles/SubtitleLineWrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tavlen {
namespace {

using SubtitleLineWrap::Glyph;

// One glyph per character of `pattern`, 10 wide with ink filling it; ' ' is a space.
std::vector<Glyph> row(const std::u16string& pattern, double inkWidth = 10) {
    std::vector<Glyph> out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        Glyph g;
        g.index = static_cast<std::int64_t>(i);
        g.isSpace = pattern[i] == u' ';
        g.advance = 10;
        g.inkLeft = 10.0 * static_cast<double>(i);
        g.inkRight = g.isSpace ? g.inkLeft : g.inkLeft + inkWidth;
        out.push_back(g);
    }
    return out;
}

std::vector<std::size_t> everyGlyph(std::size_t n) {
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i <= n; ++i) cuts.push_back(i);
    return cuts;
}

TEST(SubtitleBalancedBreaks, InkWidthLeavesEdgeSpacesOut) {
    const auto g = row(u"  ab c  ");
    const auto cuts = everyGlyph(g.size());
    EXPECT_EQ(SubtitleLineWrap::inkWidth(0, 8, g, cuts), std::optional<double>(40));  // a at 20 .. c ends at 60
    EXPECT_FALSE(SubtitleLineWrap::inkWidth(0, 2, g, cuts));                        // spaces only
}

TEST(SubtitleBalancedBreaks, MinimumRowCount) {
    struct Case {
        const char* what;
        std::vector<Glyph> glyphs;
        std::vector<std::size_t> cuts;
        double width;
        std::optional<int> rows;
    };
    const auto ten = row(u"aaaaaaaaaa");
    const std::vector<Case> cases = {
        {"fits on one row", ten, everyGlyph(10), 101, 1},
        {"an extent equal to the width does not fit", ten, everyGlyph(10), 100, 2},
        {"rows of at most three", ten, everyGlyph(10), 40, 4},
        {"no break places: one unbreakable piece", ten, {0, 10}, 30, 1},
        {"pieces wider than the row are rows of their own", ten, {0, 5, 10}, 20, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(SubtitleLineWrap::minimumRowCount(c.glyphs, c.cuts, c.width), c.rows) << c.what;
}

TEST(SubtitleBalancedBreaks, EvenSplitsWin) {
    const auto g = row(u"aaaaaaaaaa");
    const std::vector<std::optional<double>> free(g.size(), 0.0);
    // 70/30 and 50/50 both fit in 80 at equal cost: the even split wins.
    EXPECT_EQ(SubtitleLineWrap::balancedCuts(2, free, g, everyGlyph(10), 80), (std::vector<std::size_t>{5}));
    // Equally even splits: the one with less width in the upper rows.
    EXPECT_EQ(SubtitleLineWrap::balancedCuts(3, free, g, {0, 3, 4, 7, 10}, 50), (std::vector<std::size_t>{3, 7}));
    // A costly place is avoided when another one is nearly as even.
    std::vector<std::optional<double>> costly = free;
    costly[5] = 1.0;
    EXPECT_EQ(SubtitleLineWrap::balancedCuts(2, costly, g, everyGlyph(10), 80), (std::vector<std::size_t>{4}));
    // No ink at all: no result.
    const auto blank = row(u"aaaa", 0);
    EXPECT_FALSE(SubtitleLineWrap::balancedCuts(2, free, blank, everyGlyph(4), 10));
}

TEST(SubtitleBalancedBreaks, WholeParagraphs) {
    const std::string chinese = "今天我们一起去公园散步然后在湖边吃午饭";
    const auto units = std::u16string(u"今天我们一起去公园散步然后在湖边吃午饭");
    const auto g = row(units);
    // Fits: no breaks.
    EXPECT_EQ(SubtitleLineWrap::balancedBreaks(g, chinese, 1000), std::vector<bool>(g.size(), false));
    // Two rows, each fitting, neither holding less than a third.
    const auto flags = SubtitleLineWrap::balancedBreaks(g, chinese, 120);
    ASSERT_EQ(std::count(flags.begin(), flags.end(), true), 1);
    const auto three = SubtitleLineWrap::balancedBreaks(g, chinese, 100);
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 1; i < three.size(); ++i)
        if (three[i]) starts.push_back(i);
    starts.push_back(g.size());
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        EXPECT_LT(g[starts[k + 1] - 1].inkRight - g[starts[k]].inkLeft, 100);
        EXPECT_GE(starts[k + 1] - starts[k], 4u);
    }
    // Glyphs without ink at all give no breaks.
    auto inkless = g;
    for (Glyph& glyph : inkless) glyph.inkLeft = glyph.inkRight = 0;
    EXPECT_EQ(SubtitleLineWrap::balancedBreaks(inkless, chinese, 50), std::vector<bool>(g.size(), false));
    EXPECT_TRUE(SubtitleLineWrap::balancedBreaks({}, "", 50).empty());
}

}  // namespace
}  // namespace tavlen
