// The CJK rows of the subtitle line wrap: CJK text has no spaces to break at, and a greedy fill
// leaves a long first row and a stub after it. The fewest rows that fit win, and among those
// the most even split at the cheapest places.
#include "Tavlen/media/subtitles/SubtitleLineWrap.h"

#include "core/subtitles/SubtitleRowBreaks.h"

#include <cmath>
#include <limits>

namespace tavlen::SubtitleLineWrap {

namespace {

// A span may form one row when it fits (strictly), has no ink under a positive limit, or is
// a piece between two neighbouring cuts, which cannot be broken further.
bool formsRow(std::size_t a, std::size_t b, const std::vector<Glyph>& g, const std::vector<std::size_t>& cuts,
              double width) {
    if (b == a + 1) return true;
    const auto w = inkWidth(a, b, g, cuts);
    return w ? *w < width : width > 0;
}

}  // namespace

std::optional<double> inkWidth(std::size_t from, std::size_t to, const std::vector<Glyph>& g,
                               const std::vector<std::size_t>& cuts) {
    if (from >= cuts.size() || to >= cuts.size()) return std::nullopt;
    std::size_t a = cuts[from], b = std::min(cuts[to], g.size());
    while (a < b && g[a].isSpace) ++a;
    while (b > a && g[b - 1].isSpace) --b;
    if (a >= b) return std::nullopt;
    return g[b - 1].inkRight - g[a].inkLeft;
}

std::vector<std::optional<double>> breakCosts(const std::vector<Glyph>& g, const std::string& text, double width) {
    std::vector<std::optional<double>> costs(g.size());
    const auto shared = SubtitleRowBreaks::sharedBreaks(text);
    const SubtitleRowBreaks::Breaks& breaks = *shared;
    for (std::size_t i = 1; i < g.size(); ++i) {
        if (g[i].isSpace || g[i].index == g[i - 1].index) continue;
        const auto it = breaks.find(g[i].index);
        if (it == breaks.end()) continue;
        const auto& word = it->second.insideWord;
        if (!word) {
            costs[i] = it->second.cost;
            continue;
        }
        // Inside a word only when the word alone is as wide as the row.
        const std::int64_t wordEnd = word->location + word->length;
        std::optional<std::size_t> first, last;
        for (std::size_t k = 0; k < g.size(); ++k) {
            if (!first && g[k].index >= word->location) first = k;
            if (g[k].index < wordEnd) last = k;
        }
        if (!first || !last) continue;
        if (g[*last].inkRight - g[*first].inkLeft >= width) costs[i] = it->second.cost;
    }
    return costs;
}

std::optional<int> minimumRowCount(const std::vector<Glyph>& g, const std::vector<std::size_t>& cuts, double width) {
    if (cuts.empty()) return std::nullopt;
    std::vector<std::optional<int>> rows(cuts.size());
    rows[0] = 0;
    for (std::size_t i = 1; i < cuts.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (rows[j] && formsRow(j, i, g, cuts, width) && (!rows[i] || *rows[j] + 1 < *rows[i])) rows[i] = *rows[j] + 1;
    return rows.back();
}

std::optional<std::vector<std::size_t>> balancedCuts(int rows, const std::vector<std::optional<double>>& costs,
                                                     const std::vector<Glyph>& g,
                                                     const std::vector<std::size_t>& cuts, double width) {
    if (rows < 1 || cuts.size() < 2) return std::nullopt;
    const auto total = inkWidth(0, cuts.size() - 1, g, cuts);
    if (!total || !(*total > 0)) return std::nullopt;
    const double T = *total, t = T / rows;
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::size_t n = cuts.size();
    const auto K = static_cast<std::size_t>(rows);
    std::vector<std::vector<double>> cost(K + 1, std::vector<double>(n, inf));
    std::vector<std::vector<std::size_t>> from(K + 1, std::vector<std::size_t>(n, 0));
    cost[0][0] = 0;
    for (std::size_t r = 1; r <= K; ++r)
        for (std::size_t k = 1; k < n; ++k)
            for (std::size_t l = 0; l < k; ++l) {
                if (!std::isfinite(cost[r - 1][l]) || !formsRow(l, k, g, cuts, width)) continue;
                const double w = inkWidth(l, k, g, cuts).value_or(0);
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
    std::size_t at = n - 1;
    for (std::size_t r = K; r >= 1; --r) {
        const std::size_t l = from[r][at];
        if (l > 0) starts.insert(starts.begin(), cuts[l]);
        at = l;
    }
    return starts;
}

std::vector<bool> balancedBreaks(const std::vector<Glyph>& g, const std::string& text, double width) {
    std::vector<bool> flags(g.size(), false);
    if (g.empty()) return flags;
    // A paragraph that fits is one row whatever its break places: skip finding them.
    const std::vector<std::size_t> whole{0, g.size()};
    if (const auto w = inkWidth(0, 1, g, whole); !w ? width > 0 : *w < width) return flags;
    const auto costs = breakCosts(g, text, width);
    std::vector<std::size_t> cuts{0};
    for (std::size_t i = 1; i < g.size(); ++i)
        if (costs[i]) cuts.push_back(i);
    cuts.push_back(g.size());
    const auto rows = minimumRowCount(g, cuts, width);
    if (!rows || *rows < 2) return flags;
    if (const auto starts = balancedCuts(*rows, costs, g, cuts, width))
        for (std::size_t s : *starts) flags[s] = true;
    return flags;
}

}  // namespace tavlen::SubtitleLineWrap
