// The balanced rows of CJK subtitle paragraphs, on hand-made glyph rows: the fewest rows that
// fit, the most even split among them, and the pieces that cannot be broken.
#include "Tavlen/media/subtitles/SubtitleLineWrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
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

// The fewest rows and the most even split worked out over every pair of cuts: what the split
// must be, however few pairs it looks at.
std::optional<int> fewestRowsOverEveryPair(const std::vector<Glyph>& g, const std::vector<std::size_t>& cuts,
                                           double width) {
    auto forms = [&](std::size_t a, std::size_t b) {
        if (b == a + 1) return true;
        const auto w = SubtitleLineWrap::inkWidth(a, b, g, cuts);
        return w ? *w < width : width > 0;
    };
    std::vector<std::optional<int>> rows(cuts.size());
    rows[0] = 0;
    for (std::size_t i = 1; i < cuts.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (rows[j] && forms(j, i) && (!rows[i] || *rows[j] + 1 < *rows[i])) rows[i] = *rows[j] + 1;
    return rows.back();
}

std::optional<std::vector<std::size_t>> splitOverEveryPair(int rows, const std::vector<std::optional<double>>& costs,
                                                           const std::vector<Glyph>& g,
                                                           const std::vector<std::size_t>& cuts, double width) {
    auto forms = [&](std::size_t a, std::size_t b) {
        if (b == a + 1) return true;
        const auto w = SubtitleLineWrap::inkWidth(a, b, g, cuts);
        return w ? *w < width : width > 0;
    };
    const auto total = SubtitleLineWrap::inkWidth(0, cuts.size() - 1, g, cuts);
    if (!total || !(*total > 0)) return std::nullopt;
    const double T = *total, t = T / rows;
    const std::size_t n = cuts.size(), K = static_cast<std::size_t>(rows);
    std::vector<std::vector<double>> cost(K + 1, std::vector<double>(n, std::numeric_limits<double>::infinity()));
    std::vector<std::vector<std::size_t>> from(K + 1, std::vector<std::size_t>(n, 0));
    cost[0][0] = 0;
    for (std::size_t r = 1; r <= K; ++r)
        for (std::size_t k = 1; k < n; ++k)
            for (std::size_t l = 0; l < k; ++l) {
                if (!std::isfinite(cost[r - 1][l]) || !forms(l, k)) continue;
                const double w = SubtitleLineWrap::inkWidth(l, k, g, cuts).value_or(0);
                double candidate = cost[r - 1][l] + (2.0 / rows) * std::pow((w - t) / t, 2);
                if (l > 0 && cuts[l] < costs.size() && costs[cuts[l]]) candidate += *costs[cuts[l]];
                candidate += static_cast<double>(K - r) * 0.0000001 * w / T;
                if (candidate < cost[r][k]) {
                    cost[r][k] = candidate;
                    from[r][k] = l;
                }
            }
    if (!std::isfinite(cost[K][n - 1])) return std::nullopt;
    std::vector<std::size_t> starts;
    for (std::size_t r = K, at = n - 1; r >= 1; --r) {
        const std::size_t l = from[r][at];
        if (l > 0) starts.insert(starts.begin(), cuts[l]);
        at = l;
    }
    return starts;
}

// Rows of glyphs whose ink overhangs their neighbours or falls short of them, spaces here and
// there, cut at some glyphs with costs: the fewest rows and the split among them are those of
// every pair of cuts, at the fewest rows and at one or two more.
TEST(SubtitleBalancedBreaks, TheSplitIsTheOneOverEveryPairOfCuts) {
    std::mt19937 random(118);
    for (int round = 0; round < 80; ++round) {
        const std::size_t n = 5 + random() % (round < 70 ? 60 : 400);
        std::vector<Glyph> g;
        double pen = 0;
        for (std::size_t i = 0; i < n; ++i) {
            Glyph x;
            x.index = static_cast<std::int64_t>(i);
            x.isSpace = random() % 9 == 0;
            x.advance = 6 + static_cast<double>(random() % 10);
            const double overhang = static_cast<double>(random() % 7) - 3;
            x.inkLeft = x.isSpace ? pen : pen + overhang;
            x.inkRight = x.isSpace ? pen : pen + x.advance + overhang;
            pen += x.advance;
            g.push_back(x);
        }
        std::vector<std::size_t> cuts{0};
        std::vector<std::optional<double>> costs(n);
        for (std::size_t i = 1; i < n; ++i)
            if (random() % 3 != 0) {
                cuts.push_back(i);
                costs[i] = static_cast<double>(random() % 4) * 0.05;
            }
        cuts.push_back(n);
        const double width = 15 + static_cast<double>(random() % 200);
        const auto fewest = fewestRowsOverEveryPair(g, cuts, width);
        ASSERT_EQ(SubtitleLineWrap::minimumRowCount(g, cuts, width), fewest) << "round " << round;
        if (!fewest) continue;
        for (int rows = *fewest; rows <= *fewest + 2; ++rows)
            ASSERT_EQ(SubtitleLineWrap::balancedCuts(rows, costs, g, cuts, width),
                      splitOverEveryPair(rows, costs, g, cuts, width))
                << "round " << round << ", " << rows << " rows, width " << width;
    }
}

}  // namespace
}  // namespace tavlen
