// The CJK rows of the subtitle line wrap: CJK text has no spaces to break at, and a greedy fill
// leaves a long first row and a stub after it. The fewest rows that fit win, and among those
// the most even split at the cheapest places.
#include "Tavlen/media/subtitles/SubtitleLineWrap.h"

#include "core/subtitles/SubtitleRowBreaks.h"

#include <algorithm>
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

// For each cut k, the first cut from which a row ending at k may begin (every earlier one spans
// more than the width, or is no row), so that the row counts and the balance look at the rows
// that can fit and not at every pair of cuts. A row whose ink reaches from glyph a to the last
// inked glyph before cut k is no wider than the width only if a starts right of that glyph's ink
// right edge minus the width; the latest inked left edge up to a bounds every start before it.
std::vector<std::size_t> rowWindows(const std::vector<Glyph>& g, const std::vector<std::size_t>& cuts, double width) {
    std::vector<std::size_t> first(cuts.size(), 0);
    for (std::size_t i = 1; i < cuts.size(); ++i)
        if (cuts[i] <= cuts[i - 1]) return first;  // cuts out of order: every pair is looked at
    const std::size_t n = g.size();
    constexpr double none = -std::numeric_limits<double>::infinity();
    std::vector<std::size_t> nextInk(n + 1, n);  // the first inked glyph at or after each place
    for (std::size_t q = n; q-- > 0;) nextInk[q] = g[q].isSpace ? nextInk[q + 1] : q;
    std::vector<std::size_t> inkEnd(n + 1, 0);  // one past the last inked glyph before each place
    for (std::size_t q = 1; q <= n; ++q) inkEnd[q] = g[q - 1].isSpace ? inkEnd[q - 1] : q;
    std::vector<double> latestLeft(n, none);  // the latest inked left edge up to each glyph
    double latest = none;
    for (std::size_t q = 0; q < n; ++q) {
        if (!g[q].isSpace) latest = std::max(latest, g[q].inkLeft);
        latestLeft[q] = latest;
    }
    for (std::size_t k = 1; k < cuts.size(); ++k) {
        const std::size_t b = inkEnd[std::min(cuts[k], n)];
        std::size_t l = k - 1;
        if (b == 0) {
            l = 0;  // nothing inked before the cut: every start spans only spaces
        } else {
            const double right = g[b - 1].inkRight;
            while (l > 0) {
                const std::size_t a = nextInk[std::min(cuts[l - 1], n)];
                if (a < b && !(right - latestLeft[a] < width)) break;
                --l;
            }
        }
        first[k] = l;
    }
    return first;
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
    const bool ordered = std::is_sorted(g.begin(), g.end(), [](const Glyph& x, const Glyph& y) { return x.index < y.index; });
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
        if (ordered) {
            // The glyphs stand in the order of their characters: the word's are found by halving.
            const auto from = std::partition_point(g.begin(), g.end(), [&](const Glyph& x) { return x.index < word->location; });
            const auto to = std::partition_point(g.begin(), g.end(), [&](const Glyph& x) { return x.index < wordEnd; });
            if (from != g.end()) first = static_cast<std::size_t>(from - g.begin());
            if (to != g.begin()) last = static_cast<std::size_t>(to - g.begin()) - 1;
        } else {
            for (std::size_t k = 0; k < g.size(); ++k) {
                if (!first && g[k].index >= word->location) first = k;
                if (g[k].index < wordEnd) last = k;
            }
        }
        if (!first || !last) continue;
        if (g[*last].inkRight - g[*first].inkLeft >= width) costs[i] = it->second.cost;
    }
    return costs;
}

std::optional<int> minimumRowCount(const std::vector<Glyph>& g, const std::vector<std::size_t>& cuts, double width) {
    if (cuts.empty()) return std::nullopt;
    const std::vector<std::size_t> first = rowWindows(g, cuts, width);
    std::vector<std::optional<int>> rows(cuts.size());
    rows[0] = 0;
    for (std::size_t i = 1; i < cuts.size(); ++i)
        for (std::size_t j = first[i]; j < i; ++j)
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
    const std::vector<std::size_t> first = rowWindows(g, cuts, width);
    // The fewest rows from the start to each cut and from each cut to the end: a cut is reached
    // after r of the K rows only with r at least the first and K - r at least the second, so only
    // those (r, cut) pairs are worked out. Every pair the best split passes through is among them,
    // and so is every pair that leads to one of them: the choice is the one over all pairs.
    std::vector<std::size_t> before(n, n + K + 1), after(n, n + K + 1);
    before[0] = 0;
    for (std::size_t k = 1; k < n; ++k)
        for (std::size_t l = first[k]; l < k; ++l)
            if (before[l] <= n && formsRow(l, k, g, cuts, width)) before[k] = std::min(before[k], before[l] + 1);
    after[n - 1] = 0;
    for (std::size_t k = n; k-- > 1;)
        if (after[k] <= n)
            for (std::size_t l = first[k]; l < k; ++l)
                if (formsRow(l, k, g, cuts, width)) after[l] = std::min(after[l], after[k] + 1);
    // The rows r worked out at cut k are low[k] .. high[k], stored from offset[k] on.
    std::vector<std::size_t> low(n, 1), high(n, 0), offset(n + 1, 0);
    for (std::size_t k = 0; k < n; ++k) {
        if (before[k] <= K && after[k] <= K - before[k]) {
            low[k] = before[k];
            high[k] = K - after[k];
        }
        offset[k + 1] = offset[k] + (high[k] >= low[k] ? high[k] - low[k] + 1 : 0);
    }
    std::vector<double> cost(offset[n], inf);
    std::vector<std::size_t> from(offset[n], 0);
    auto held = [&](std::size_t r, std::size_t k) { return r >= low[k] && r <= high[k]; };
    auto slot = [&](std::size_t r, std::size_t k) { return offset[k] + (r - low[k]); };
    if (held(0, 0)) cost[slot(0, 0)] = 0;
    for (std::size_t k = 1; k < n; ++k)
        for (std::size_t r = std::max<std::size_t>(low[k], 1); r <= high[k]; ++r)
            for (std::size_t l = first[k]; l < k; ++l) {
                if (!held(r - 1, l) || !std::isfinite(cost[slot(r - 1, l)]) || !formsRow(l, k, g, cuts, width)) continue;
                const double w = inkWidth(l, k, g, cuts).value_or(0);
                double candidate = cost[slot(r - 1, l)] + (2.0 / rows) * std::pow((w - t) / t, 2);
                if (l > 0 && cuts[l] < costs.size() && costs[cuts[l]]) candidate += *costs[cuts[l]];
                candidate += static_cast<double>(K - r) * 0.0000001 * w / T;
                if (candidate < cost[slot(r, k)]) {
                    cost[slot(r, k)] = candidate;
                    from[slot(r, k)] = l;
                }
            }
    if (!held(K, n - 1) || !std::isfinite(cost[slot(K, n - 1)])) return std::nullopt;
    std::vector<std::size_t> starts;
    std::size_t at = n - 1;
    for (std::size_t r = K; r >= 1; --r) {
        const std::size_t l = from[slot(r, at)];
        if (l > 0) starts.push_back(cuts[l]);
        at = l;
    }
    std::reverse(starts.begin(), starts.end());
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
