/*
 * Plans how timed words become subtitle cues and how a cue breaks into lines. cueRanges leads the
 * way: it divides the words into clauses, merges those too short to stand alone, and passes the
 * rest to splitRange, which looks for the cheapest set of allowed cuts and otherwise fills cues
 * word by word. twoLineText then balances the lines of a cue. Ranges are half-open word indices,
 * and neighbouring ranges meet without a gap, so no word is lost or shown twice.
 */
#include "core/subtitles/SubtitleCuePlanning.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/subtitles/SubtitleCharacters.h"
#include "platform/text/Spaces.h"
#include "core/subtitles/SubtitleLineMeasure.h"
#include "core/subtitles/SubtitlePunctuation.h"

namespace tavlen {

namespace chars = SubtitleCharacters;

namespace {

// Measured widths and durations are compared with this allowance for rounding.
constexpr double kTolerance = 1e-9;

// Lets 0.1 + 0.2, stored slightly above 0.3, pass a limit of 0.3.
bool within(double value, double limit) { return value <= limit + kTolerance; }
bool shorterThan(double value, double minimum) { return value < minimum - kTolerance; }

// Both limits must hold. maxLineEms may be infinite, and then the limit in units alone decides.
bool lineWithin(const std::string& line, const SubtitleSegmentationConfig& config) {
    return within(SubtitleLineMeasure::units(line), config.maxLineUnits) &&
           within(SubtitleLineMeasure::ems(line), config.maxLineEms);
}

}  // namespace

namespace SpeechTranscript {

// Ends a group after a sentence mark or before a long pause. The pause must exceed the threshold:
// with 0.5, a word ending at 2.0 and the next starting at 2.5 stay together. A full stop that
// belongs to an acronym does not end the group, though a pause after it still can.
std::vector<SubtitleSegmenter::Words> sentenceGroups(const SubtitleSegmenter::Words& words, double pauseThreshold) {
    std::vector<SubtitleSegmenter::Words> groups;
    SubtitleSegmenter::Words current;
    const auto& ends = SubtitleSegmenter::sentenceEndMarks();
    for (std::size_t i = 0; i < words.size(); ++i) {
        current.push_back(words[i]);
        const auto last = lastVisibleCharacter(words[i].text);
        bool end = last && std::find(ends.begin(), ends.end(), *last) != ends.end() &&
                   !(*last == "." && SubtitlePunctuation::isAcronym(words[i].text));
        if (!end && i + 1 < words.size() && words[i + 1].start - words[i].end > pauseThreshold) end = true;
        // A moved-from vector has unspecified contents, so it is cleared before the next group is
        // collected.
        if (end) groups.push_back(std::move(current)), current.clear();
    }
    if (!current.empty()) groups.push_back(std::move(current));
    return groups;
}

}  // namespace SpeechTranscript

namespace SubtitleSegmenter {

namespace {

// Time the range could stay on screen: from its first word to its last word's end plus the hold,
// cut off where the next word starts. Words from 1.0 to 1.6 with a hold of 0.5 and the next word
// at 1.9 give min(2.1, 1.9) - 1.0 = 0.9. followingStart stands in when the range reaches the end
// of the list. The range must not be empty, since r.hi - 1 is read.
double available(WordRange r, const Words& words, const Config& config, double followingStart) {
    const double next = r.hi < words.size() ? words[r.hi].start : followingStart;
    return std::min(words[r.hi - 1].end + config.trailingHold, next) - words[r.lo].start;
}

bool tooShortByTime(WordRange r, const Words& words, const Config& config, double followingStart) {
    return shorterThan(available(r, words, config, followingStart), config.minClauseDuration);
}

// Full-width text is counted in characters because it usually has no spaces between words; other
// text needs two blank-separated pieces, so "Yes" is too short and "Yes sir" is not.
bool tooShortByText(WordRange r, const Words& words) {
    const std::string t = text(r, words);
    if (SubtitleLineMeasure::isMostlyFullWidth(t)) return chars::visibleCharacterCount(t) < 3;
    return chars::whitespaceWordCount(t) < 2;
}

}  // namespace

Ranges clauseRanges(const Words& words) {
    if (words.empty()) return {WordRange{0, 0}};
    Ranges out;
    std::size_t lo = 0;
    const auto& marks = clauseEndMarks();
    // The last word is left out because the final range closes there anyway; a mark on it would
    // otherwise add an empty range.
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const auto last = lastVisibleCharacter(words[i].text);
        if (last && std::find(marks.begin(), marks.end(), *last) != marks.end()) {
            out.push_back({lo, i + 1});
            lo = i + 1;
        }
    }
    out.push_back({lo, words.size()});
    return out;
}

bool isTooShort(WordRange r, const Words& words, const Config& config, double followingStart) {
    // Has to come first, as the time test reads the last word of the range.
    if (r.empty()) return true;
    if (tooShortByTime(r, words, config, followingStart)) return true;
    return tooShortByText(r, words);
}

// Fills lines greedily and gives nullopt when the result breaks a limit. Word texts are joined as
// they are, so a space between words must be part of them. Widths are measured after strip, so
// whatever it removes at a line's edge takes up no room.
std::optional<std::vector<std::string>> lines(WordRange r, const Words& words, const Config& config) {
    std::vector<std::string> out;
    std::string current;
    for (std::size_t i = r.lo; i < r.hi; ++i) {
        const std::string candidate = current + words[i].text;
        // While the line has nothing visible, the next word is taken unmeasured, even if it is too
        // wide alone. The check of the finished lines below catches that case.
        if (SubtitlePunctuation::strip(current).empty()) {
            current = candidate;
        } else if (lineWithin(SubtitlePunctuation::strip(candidate), config)) {
            current = candidate;
        } else {
            out.push_back(SubtitlePunctuation::strip(current));
            current = words[i].text;
        }
    }
    if (std::string last = SubtitlePunctuation::strip(current); !last.empty()) out.push_back(std::move(last));
    if (static_cast<std::int64_t>(out.size()) > config.maxLineCount) return std::nullopt;
    for (const auto& line : out)
        if (!lineWithin(line, config)) return std::nullopt;
    return out;
}

bool fits(WordRange r, const Words& words, const Config& config) {
    if (r.empty()) return true;
    return within(duration(r, words), config.maxCueDuration) && lines(r, words, config).has_value();
}

// Estimates the fewest cues from width and time, taking the largest need. For example, 100 units
// at 20 a line and 2 lines need 2.5, and 14 seconds at 6 a cue need 2.33, so the result is 3.
// Words do not break evenly, so the real number may be higher.
std::size_t minimumCueCount(WordRange r, const Words& words, const Config& config) {
    const std::string t = text(r, words);
    const double lineCount = static_cast<double>(config.maxLineCount);
    double need = SubtitleLineMeasure::units(t) / (config.maxLineUnits * lineCount);
    if (std::isfinite(config.maxLineEms))
        need = std::max(need, SubtitleLineMeasure::ems(t) / (config.maxLineEms * lineCount));
    need = std::max(need, duration(r, words) / config.maxCueDuration);
    // Settings of 0 would give NaN or infinity here; keep the cast defined.
    need = std::ceil(need);
    if (!(need >= 0)) return 0;
    if (need > 1e9) return static_cast<std::size_t>(1e9);
    return static_cast<std::size_t>(need);
}

double shortPenalty(WordRange r, const Words& words, const Config& config, double followingStart) {
    const bool isShort = r.empty() ? config.minCueDuration > 0 : duration(r, words) < config.minCueDuration;
    const double base = isShort ? 0.5 : 0.0;
    if (!r.empty() && !tooShortByTime(r, words, config, followingStart) && !tooShortByText(r, words)) return base;
    const double avail = r.empty() ? 0.0 : available(r, words, config, followingStart);
    // Grows from 0 to 3 as the available time falls from minClauseDuration to nothing: half of it
    // costs 1.5. A text of fewer than two pieces is charged at least 1, and base comes on top.
    const double ratio = 3 * std::max(0.0, 1 - avail / config.minClauseDuration);
    return chars::whitespaceWordCount(text(r, words)) < 2 ? base + std::max(ratio, 1.0) : base + ratio;
}

// Prepares the tables bestSplit searches. Entry [a][b] describes one cue from positions[a] to
// positions[b] and is filled for a < b alone. The positions must rise and include both ends of the
// range.
SplitModel splitModel(const std::vector<std::size_t>& positions, const Words& words, const Config& config,
                      double followingStart) {
    const std::size_t m = positions.size();
    SplitModel model;
    model.positions = positions;
    model.feasible.assign(m, std::vector<bool>(m, false));
    model.units.assign(m, std::vector<double>(m, 0));
    model.penalty.assign(m, std::vector<double>(m, 0));
    model.cutCost.assign(m, 0);
    for (std::size_t a = 0; a + 1 < m; ++a) {
        for (std::size_t b = a + 1; b < m; ++b) {
            const WordRange r{positions[a], positions[b]};
            // Adding words to a range that does not fit is not expected to make it fit, so the
            // remaining b stay infeasible.
            if (!fits(r, words, config)) break;
            model.feasible[a][b] = true;
            model.units[a][b] = SubtitleLineMeasure::units(text(r, words));
            model.penalty[a][b] = shortPenalty(r, words, config, followingStart);
        }
    }
    std::string joined;
    for (const auto& w : words) joined += w.text;
    const bool fullWidth = SubtitleLineMeasure::isMostlyFullWidth(joined);
    const CutSet all(positions.begin(), positions.end());
    // The first and last positions are ends of the range rather than cuts, so their cost stays 0.
    for (std::size_t a = 1; a + 1 < m; ++a) model.cutCost[a] = breakCost(positions[a], words, all, fullWidth);
    return model;
}

// Finds the cheapest way to make exactly k cues, or nullopt if there is none. cost[c][b] is the
// lowest cost of covering the words up to position b with c cues, and from[c][b] is where the last
// of them starts. Only cost[0][0] begins finite, so each chain must start at the first position.
std::optional<SplitResult> bestSplit(std::size_t k, double target, const SplitModel& model) {
    const std::size_t m = model.positions.size();
    if (m < 2 || k == 0) return std::nullopt;
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::vector<std::vector<double>> cost(k + 1, std::vector<double>(m, inf));
    std::vector<std::vector<std::size_t>> from(k + 1, std::vector<std::size_t>(m, 0));
    cost[0][0] = 0;
    const double scale = std::max(target, 1.0);
    for (std::size_t c = 1; c <= k; ++c)
        for (std::size_t b = 1; b < m; ++b)
            for (std::size_t a = 0; a < b; ++a) {
                if (!model.feasible[a][b] || !std::isfinite(cost[c - 1][a])) continue;
                // Distance from the ideal width, relative to it: 25 units against a target of 20
                // adds 0.25 squared, or 0.0625. The scale of at least 1 avoids dividing by 0.
                const double d = (model.units[a][b] - target) / scale;
                const double v = cost[c - 1][a] + d * d + model.penalty[a][b] + model.cutCost[a];
                if (v < cost[c][b]) {
                    cost[c][b] = v;
                    from[c][b] = a;
                }
            }
    if (!std::isfinite(cost[k][m - 1])) return std::nullopt;
    SplitResult result;
    result.cost = cost[k][m - 1];
    std::size_t b = m - 1;
    // Walks back from the end and stops at c = 2, because the first cue starts at the range's own
    // start, which is no cut. k cues thus give k - 1 cuts, found last to first.
    for (std::size_t c = k; c >= 2; --c) {
        b = from[c][b];
        result.cuts.push_back(model.positions[b]);
    }
    std::reverse(result.cuts.begin(), result.cuts.end());
    return result;
}

Ranges splitRange(WordRange r, const Words& words, const CutSet& candidates, const Config& config,
                  double followingStart) {
    // A single word comes back whole even when it does not fit, as there is nowhere to cut it.
    if (r.hi - r.lo <= 1 || r.empty() || fits(r, words, config)) return {r};
    std::vector<std::size_t> positions{r.lo};
    // Both ends are excluded, since they are added separately and a repeated position would make
    // an empty cue.
    for (auto it = candidates.upper_bound(r.lo); it != candidates.end() && *it < r.hi; ++it) positions.push_back(*it);
    positions.push_back(r.hi);
    const std::size_t m = positions.size();
    const SplitModel model = splitModel(positions, words, config, followingStart);

    bool stepsFit = true;
    for (std::size_t a = 0; a + 1 < m; ++a) stepsFit = stepsFit && model.feasible[a][a + 1];
    if (!stepsFit) {
        // A single step between allowed cuts is already too long: fill cues greedily word by word.
        Ranges out;
        for (std::size_t s = r.lo; s < r.hi;) {
            // Starting at s + 1 gives a cue at least one word even if that word breaks a limit, so
            // the loop moves forward.
            std::size_t e = s + 1;
            while (e < r.hi && within(duration({s, e + 1}, words), config.maxCueDuration) &&
                   lines({s, e + 1}, words, config))
                ++e;
            out.push_back({s, e});
            s = e;
        }
        return out;
    }

    const double total = SubtitleLineMeasure::units(text(r, words));
    // At least 2, because the range as one cue has already failed to fit.
    const std::size_t k0 = std::max<std::size_t>(2, minimumCueCount(r, words, config));
    std::optional<SplitResult> best;
    if (k0 < m) {
        std::optional<std::size_t> kf;
        double bestScore = 0;
        for (std::size_t k = k0; k < m; ++k) {
            if (kf && k != *kf + 1) break;
            const auto result = bestSplit(k, total / static_cast<double>(k), model);
            if (!result) {
                if (kf) break;
                continue;
            }
            if (!kf) {
                kf = k;
                best = result;
                bestScore = result->cost;
                continue;
            }
            // One cue more than the first workable number is tried too, at a surcharge of 0.5. If
            // 2 cues cost 1.4 and 3 cost 0.8, the scores are 1.4 and 1.3, and 3 cues win.
            const double score = result->cost + 0.5 * static_cast<double>(k - *kf);
            if (score < bestScore) best = result;
            break;
        }
    }
    Ranges out;
    if (best) {
        std::size_t lo = r.lo;
        for (std::size_t cut : best->cuts) {
            out.push_back({lo, cut});
            lo = cut;
        }
        out.push_back({lo, r.hi});
        return out;
    }
    // Reached for instance when the estimate asks for m cues or more, while m positions allow at
    // most m - 1. All allowed cuts are then used; the steps between them were found to fit above.
    for (std::size_t a = 0; a + 1 < m; ++a) out.push_back({positions[a], positions[a + 1]});
    return out;
}

Ranges mergingShortClauses(Ranges c, const Words& words, const Config& config, double followingStart) {
    if (c.size() < 2) return c;
    auto tooShort = [&](WordRange r) { return isTooShort(r, words, config, followingStart); };
    std::size_t n = 0;
    while (n < c.size() && c.size() >= 2) {
        if (!tooShort(c[n])) {
            ++n;
            continue;
        }
        std::vector<std::size_t> options;
        for (std::size_t other : {n - 1, n + 1}) {
            // For n = 0 the index n - 1 wraps round to a huge number, so it is skipped here before
            // c[other] is read.
            if ((other == n - 1 && n == 0) || other >= c.size()) continue;
            const WordRange joined{std::min(c[n].lo, c[other].lo), std::max(c[n].hi, c[other].hi)};
            if (fits(joined, words, config)) options.push_back(other);
        }
        if (options.empty()) {
            ++n;
            continue;
        }
        std::size_t chosen = options[0];
        if (options.size() == 2) {
            const bool firstShort = tooShort(c[options[0]]);
            const bool secondShort = tooShort(c[options[1]]);
            // A neighbour that is itself too short is preferred, since one merge then helps both.
            // If they are alike in this, the one of shorter duration is taken, and the earlier one
            // on a tie.
            if ((secondShort && !firstShort) ||
                (secondShort == firstShort && duration(c[options[1]], words) < duration(c[options[0]], words)))
                chosen = options[1];
        }
        const WordRange joined{std::min(c[n].lo, c[chosen].lo), std::max(c[n].hi, c[chosen].hi)};
        const std::size_t low = std::min(n, chosen);
        c[low] = joined;
        c.erase(c.begin() + static_cast<std::ptrdiff_t>(std::max(n, chosen)));
        // Stays on the joined range, which may still be too short and need another neighbour. A
        // merge removes one range, so this comes to an end.
        n = low;
    }
    return c;
}

Ranges cueRanges(const Words& words, const Config& config, double followingStart) {
    if (words.empty()) return {};
    const CutSet candidates = breakCandidates(words);
    Ranges clauses = config.splitsAtClauses ? clauseRanges(words) : Ranges{WordRange{0, words.size()}};
    clauses = mergingShortClauses(std::move(clauses), words, config, followingStart);
    if (clauses.size() >= 2) {
        // If merging could not cure a short clause, the clause division is dropped and the whole
        // list is split as one range, where cuts may fall elsewhere.
        for (const auto& c : clauses)
            if (c.empty() || isTooShort(c, words, config, followingStart))
                return splitRange({0, words.size()}, words, candidates, config, followingStart);
    }
    Ranges out;
    for (const auto& c : clauses) {
        const Ranges part = splitRange(c, words, candidates, config, followingStart);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

std::optional<std::vector<std::string>> twoLineText(WordRange r, const Words& words, const Config& config) {
    auto greedy = lines(r, words, config);
    // Balancing applies to exactly two lines under a limit of two; any other result, nullopt
    // included, is passed on as it is.
    if (!(greedy && greedy->size() == 2 && config.maxLineCount == 2)) return greedy;
    // Cuts found in this copy count from 0, so index i stands for word r.lo + i of the full list.
    const Words sub(words.begin() + static_cast<std::ptrdiff_t>(r.lo), words.begin() + static_cast<std::ptrdiff_t>(r.hi));
    const CutSet cuts = breakCandidates(sub);
    std::string joined;
    for (const auto& w : sub) joined += w.text;
    const bool fullWidth = SubtitleLineMeasure::isMostlyFullWidth(joined);
    const double total = SubtitleLineMeasure::units(text({0, sub.size()}, sub));
    std::optional<std::pair<std::string, std::string>> best;
    double bestScore = 0;
    for (std::size_t i : cuts) {
        std::string first = text({0, i}, sub);
        std::string second = text({i, sub.size()}, sub);
        if (first.empty() || second.empty() || !lineWithin(first, config) || !lineWithin(second, config)) continue;
        const double u1 = SubtitleLineMeasure::units(first), u2 = SubtitleLineMeasure::units(second);
        const double d = (u1 - u2) / std::max(total, 1.0);
        // Adds the imbalance to the cost of the break. With 30 units in total, lines of 20 and 10
        // add 2 * (10/30)^2, about 0.22, while 14 and 16 add about 0.009. The tiny extra settles
        // near ties in favour of a first line that is not the longer one.
        const double score = breakCost(i, sub, cuts, fullWidth) + 2 * d * d + (u1 > u2 ? 1e-6 : 0.0);
        if (!best || score < bestScore) {
            best.emplace(std::move(first), std::move(second));
            bestScore = score;
        }
    }
    if (!best) return greedy;
    return std::vector<std::string>{best->first, best->second};
}

}  // namespace SubtitleSegmenter
}  // namespace tavlen
