/*
 * Sorts recognised text lines into fixed texts, a subtitle band and heavy text by where they sit
 * and how often they recur or change. report drives the work: fixedCandidates finds recurring
 * texts, their lines are removed from the frames, subtitleBand searches what remains, and
 * heavyText looks at the same remainder outside the band. That order matters, as each stage relies
 * on the earlier ones having claimed their lines. Shares are fractions of the sampled frames.
 */
#include "Tavlen/media/perception/AITextRegions.h"

#include "platform/text/CaseMapping.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace tavlen {

namespace {

double minX(const TimelineRect& r) { return r.x; }
double maxX(const TimelineRect& r) { return r.x + r.width; }
double minY(const TimelineRect& r) { return r.y; }
double maxY(const TimelineRect& r) { return r.y + r.height; }
double midX(const TimelineRect& r) { return r.x + r.width / 2; }
double midY(const TimelineRect& r) { return r.y + r.height / 2; }

TimelineRect unite(const TimelineRect& a, const TimelineRect& b) {
    const double x0 = std::min(minX(a), minX(b)), y0 = std::min(minY(a), minY(b));
    const double x1 = std::max(maxX(a), maxX(b)), y1 = std::max(maxY(a), maxY(b));
    return {x0, y0, x1 - x0, y1 - y0};
}

double medianOf(const std::vector<double>& v) { return AITextRegions::percentile(v, 0.5); }

// Accepts a line at least 0.06 wide, at most 0.12 high, centred within 0.12 of the middle and with
// its own middle at 0.78 or lower. A box at x 0.3, y 0.85, sized 0.4 by 0.05, has its middle at
// 0.5, 0.875 and passes.
bool isCandidateLine(const TimelineRect& b) {
    if (!(b.width >= 0.06 && b.height <= 0.12 && std::abs(midX(b) - 0.5) <= 0.12 && midY(b) >= 0.78)) return false;
    if (maxY(b) >= 0.99 && b.height < 0.04) return false;  // a thin strip on the bottom edge
    return true;
}

}  // namespace

// Text made only of punctuation gives an empty key. Invalid bytes are skipped by the decoded
// length, so the loop needs decode to report a length above zero.
std::string AITextRegions::key(const std::string& text) {
    const std::string lower = platform::text::lowercased(text);
    std::string out;
    for (std::size_t i = 0; i < lower.size();) {
        const auto d = platform::text::utf8::decode(lower, i);
        if (d.valid && platform::text::isLetterOrNumber(d.scalar)) out.append(lower, i, d.length);
        i += d.length;
    }
    return out;
}

// Interpolates linearly between neighbours: for 10, 20, 30, 40 and q 0.9 the position is 2.7,
// giving 30 + 0.7 * 10 = 37. q must lie in 0 to 1, since the position becomes an unsigned index.
double AITextRegions::percentile(const std::vector<double>& values, double q) {
    if (values.empty()) return 0;
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    const double p = q * double(v.size() - 1);
    const std::size_t i = std::size_t(std::floor(p));
    // At q = 1 the position is already the last element, so the upper neighbour is held inside the
    // list.
    const std::size_t j = std::min(i + 1, v.size() - 1);
    return v[i] + (p - double(i)) * (v[j] - v[i]);
}

std::string AITextRegions::mostCommon(const std::vector<std::string>& strings) {
    std::map<std::string, int> counts;  // ordered by plain byte order = scalar order in UTF-8
    for (const std::string& s : strings) ++counts[s];
    std::string best;
    int bestCount = 0;
    // Strictly greater, so the first string in map order wins a tie.
    for (const auto& [s, n] : counts)
        if (n > bestCount) {
            best = s;
            bestCount = n;
        }
    return best;
}

std::vector<AITextRegions::Candidate> AITextRegions::fixedCandidates(const std::vector<Frame>& frames) {
    const double n = double(frames.size());
    std::vector<std::string> order;
    std::map<std::string, std::vector<Occurrence>> groups;
    for (std::size_t f = 0; f < frames.size(); ++f)
        for (const AIVision::Text& t : frames[f].texts) {
            const std::string k = key(t.string);
            // Very short keys are skipped, as they would easily group unrelated scraps of text.
            if (platform::text::graphemeCount(k) < 3) continue;
            auto [it, fresh] = groups.try_emplace(k);
            if (fresh) order.push_back(k);
            it->second.push_back({int(f), t.string, t.box});
        }

    std::vector<Candidate> result;
    for (const std::string& k : order) {
        const std::vector<Occurrence>& group = groups[k];
        // Counts frames, not occurrences, so a text seen twice in one frame counts once. Three of
        // five frames pass (0.6); three of twelve do not (0.25).
        std::set<int> distinct;
        for (const Occurrence& o : group) distinct.insert(o.frameIndex);
        const double f = double(distinct.size());
        if (f < 3 || f / n < 0.3) continue;

        // Groups the occurrences by place. Each is compared with a cluster's first member, not a
        // running mean, so a slowly moving text cannot drag a cluster along. The pointers stay
        // valid because the group no longer changes.
        std::vector<std::vector<const Occurrence*>> clusters;
        for (const Occurrence& o : group) {
            bool placed = false;
            for (auto& c : clusters)
                if (std::abs(midX(c.front()->box) - midX(o.box)) <= 0.08 &&
                    std::abs(midY(c.front()->box) - midY(o.box)) <= 0.08) {
                    c.push_back(&o);
                    placed = true;
                    break;
                }
            if (!placed) clusters.push_back({&o});
        }
        std::stable_sort(clusters.begin(), clusters.end(),
                         [](const auto& a, const auto& b) { return a.size() > b.size(); });

        const auto& largest = clusters.front();
        std::vector<double> xs, ys, ws, hs;
        for (const Occurrence* o : largest) {
            xs.push_back(minX(o->box));
            ys.push_back(minY(o->box));
            ws.push_back(o->box.width);
            hs.push_back(o->box.height);
        }
        // The box takes a separate median for position and size within the largest cluster, so one
        // badly recognised box hardly shifts it.
        Candidate c;
        c.key = k;
        c.box = {medianOf(xs), medianOf(ys), medianOf(ws), medianOf(hs)};
        c.coverage = f / n;
        // Places are listed only when the largest cluster holds under 80% of the occurrences: a
        // split of 7 and 3 lists both, 9 and 1 lists none. Clusters of a single occurrence are
        // left out.
        if (double(largest.size()) < 0.8 * double(group.size()))
            for (const auto& cluster : clusters)
                if (cluster.size() >= 2) c.places.push_back(cluster.front()->box);
        // The key has lost case, spacing and punctuation, so the shown text is the commonest
        // original form.
        std::vector<std::string> forms;
        for (const Occurrence& o : group) forms.push_back(o.string);
        c.text = mostCommon(forms);
        result.push_back(std::move(c));
    }
    std::stable_sort(result.begin(), result.end(), [](const Candidate& a, const Candidate& b) {
        return a.coverage != b.coverage ? a.coverage > b.coverage : a.key < b.key;
    });
    return result;
}

// Finds the level on which subtitle lines rest by their bottom edges, then returns the boxes at
// that level plus any changing lines stacked on them. An empty result means no level carried
// enough different texts.
std::vector<TimelineRect> AITextRegions::bandLineBoxes(const std::vector<std::vector<AIVision::Text>>& lines) {
    std::vector<Occurrence> all;
    for (std::size_t f = 0; f < lines.size(); ++f)
        for (const AIVision::Text& t : lines[f]) all.push_back({int(f), t.string, t.box});

    std::vector<std::string> keys;
    for (const Occurrence& o : all) keys.push_back(key(o.string));
    struct Pair {
        double maxY;
        int count;
    };
    std::vector<Pair> pairs;
    int most = 0;
    // For each line, counts the different keys whose bottom edge lies within 0.02 of its own. A
    // text that merely stays on screen adds one, however many frames show it.
    for (const Occurrence& o : all) {
        std::set<std::string> distinct;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (std::abs(maxY(all[i].box) - maxY(o.box)) <= 0.02) distinct.insert(keys[i]);
        pairs.push_back({maxY(o.box), int(distinct.size())});
        most = std::max(most, int(distinct.size()));
    }
    // A third of the highest count, rounded up, but never below 3: a highest count of 6 gives 3,
    // and 10 gives 4.
    const int threshold = most + 3 <= 9 ? 3 : (most + 2) / 3;
    const Pair* chosen = nullptr;
    for (const Pair& p : pairs) {
        if (p.count < threshold) continue;
        // Among the qualifying levels the lowest on the picture wins, so a two-line subtitle is
        // anchored on its bottom line.
        if (!chosen || p.maxY > chosen->maxY || (p.maxY == chosen->maxY && p.count > chosen->count)) chosen = &p;
    }
    if (!chosen) return {};

    std::vector<double> near;
    // The chosen level is one line's edge; the median of its neighbours gives a steadier centre
    // for the final selection.
    for (const Occurrence& o : all)
        if (std::abs(maxY(o.box) - chosen->maxY) <= 0.02) near.push_back(maxY(o.box));
    const double m = medianOf(near);

    std::vector<TimelineRect> result;
    std::map<int, std::vector<const AIVision::Text*>> collected;  // per frame, in frame order
    for (const Occurrence& e : all) {
        if (std::abs(maxY(e.box) - m) > 0.02) continue;
        result.push_back(e.box);
        // Looks in the same frame for a line directly above: a gap of at most a quarter of this
        // line's height, a height within 0.8 to 1.25 times it, and some horizontal overlap. For a
        // line at y 0.88 with height 0.06, a bottom edge at 0.87 is near enough, since 0.01 is
        // below 0.015.
        for (const AIVision::Text& t : lines[std::size_t(e.frameIndex)]) {
            const TimelineRect& b = t.box;
            if (maxY(b) < maxY(e.box) - 0.02 && std::abs(minY(e.box) - maxY(b)) <= 0.25 * e.box.height &&
                0.8 * e.box.height <= b.height && b.height <= 1.25 * e.box.height && minX(e.box) < maxX(b) &&
                minX(b) < maxX(e.box))
                collected[e.frameIndex].push_back(&t);
        }
    }
    // Upper lines join the result only if they show at least two different texts over the frames;
    // one that never changes is not treated as part of the subtitles.
    std::set<std::string> joinedTexts;
    for (const auto& [frame, texts] : collected) {
        std::string joined;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (i > 0) joined += ' ';
            joined += key(texts[i]->string);
        }
        // Keys can be empty, leaving only the joining spaces, and such a string must not count as
        // a text.
        if (joined.find_first_not_of(' ') != std::string::npos) joinedTexts.insert(joined);
    }
    if (joinedTexts.size() >= 2)
        for (const auto& [frame, texts] : collected)
            for (const AIVision::Text* t : texts) result.push_back(t->box);
    return result;
}

std::optional<AITextRegions::Band> AITextRegions::subtitleBand(const std::vector<Frame>& frames) {
    struct Shown {
        double time;
        std::vector<AIVision::Text> lines;
    };
    std::vector<Shown> shown;
    for (const Frame& f : frames) {
        Shown s{f.time, {}};
        for (const AIVision::Text& t : f.texts)
            if (isCandidateLine(t.box)) s.lines.push_back(t);
        if (!s.lines.empty()) shown.push_back(std::move(s));
    }
    // Needs at least three frames with candidate lines, making up a quarter or more of all frames.
    if (shown.size() <= 2 || frames.empty()) return std::nullopt;
    const double share = double(shown.size()) / double(frames.size());
    if (share < 0.25) return std::nullopt;

    // Subtitles must change: ten frames sharing three different texts give 0.3 and are refused.
    // Comparing keys keeps differences in punctuation or case from passing as change.
    std::set<std::string> variety;
    for (const Shown& s : shown) {
        std::string joined;
        for (std::size_t i = 0; i < s.lines.size(); ++i) {
            if (i > 0) joined += ' ';
            joined += s.lines[i].string;
        }
        variety.insert(key(joined));
    }
    if (double(variety.size()) / double(shown.size()) < 0.4) return std::nullopt;

    std::vector<std::vector<AIVision::Text>> lines;
    for (const Shown& s : shown) lines.push_back(s.lines);
    const std::vector<TimelineRect> boxes = bandLineBoxes(lines);
    if (boxes.empty()) return std::nullopt;
    std::vector<double> x0, y0, x1, y1;
    for (const TimelineRect& b : boxes) {
        x0.push_back(minX(b));
        y0.push_back(minY(b));
        x1.push_back(maxX(b));
        y1.push_back(maxY(b));
    }
    Band band;
    // The near edges use the 10th percentile and the far edges the 90th, so the band spans nearly
    // all lines without being stretched by a few stray boxes.
    band.box.x = percentile(x0, 0.1);
    band.box.y = percentile(y0, 0.1);
    band.box.width = percentile(x1, 0.9) - band.box.x;
    band.box.height = percentile(y1, 0.9) - band.box.y;
    band.coverage = share;
    // The first and last shown frames give the time span, which holds only if the frames arrive in
    // time order.
    band.from = shown.front().time;
    band.to = shown.back().time;
    return band;
}

// Joins neighbouring pieces of one fixed text, such as a logo split into words. Sorting by left
// edge first lets each record be tested against pieces that start no further right.
std::vector<AITextRegions::Fixed> AITextRegions::mergeFixed(std::vector<Fixed> records) {
    std::stable_sort(records.begin(), records.end(), [](const Fixed& a, const Fixed& b) { return a.box.x < b.box.x; });
    std::vector<Fixed> result;
    for (Fixed& r : records) {
        bool absorbed = false;
        // A record with several places is never merged, in either role, since one united box could
        // not describe it.
        if (r.places.empty())
            for (std::size_t i = result.size(); i-- > 0;) {
                Fixed& e = result[i];
                if (!e.places.empty()) continue;
                if (std::abs(midY(e.box) - midY(r.box)) > 1.5 * std::max(e.box.height, r.box.height)) continue;
                // Allows a horizontal gap of up to 0.03: a piece ending at 0.30 takes one starting
                // at 0.32. Overlapping pieces have a negative gap and pass too.
                if (minX(r.box) - maxX(e.box) > 0.03 || minX(e.box) > minX(r.box)) continue;
                // A piece lying above goes in front and any other is appended, so the text reads
                // from top to bottom and left to right.
                e.text = maxY(r.box) <= minY(e.box) + 0.005 ? r.text + " " + e.text : e.text + " " + r.text;
                // The grown box is what later records are compared with, so a chain of pieces can
                // collapse into one.
                e.box = unite(e.box, r.box);
                e.coverage = std::max(e.coverage, r.coverage);
                absorbed = true;
                break;
            }
        if (!absorbed) result.push_back(std::move(r));
    }
    std::stable_sort(result.begin(), result.end(), [](const Fixed& a, const Fixed& b) {
        return a.coverage != b.coverage ? a.coverage > b.coverage : a.text < b.text;
    });
    // The cut must follow the sort, so that the records dropped are those with the lowest
    // coverage.
    if (result.size() > 4) result.resize(4);
    return result;
}

std::optional<AITextRegions::Heavy> AITextRegions::heavyText(const std::vector<Frame>& frames,
                                                             const std::optional<Band>& band) {
    if (frames.empty()) return std::nullopt;
    std::vector<TimelineRect> unions;
    for (const Frame& f : frames) {
        std::vector<TimelineRect> outside;
        for (const AIVision::Text& t : f.texts) {
            if (band) {
                // The band is widened by 0.02 on each side, and lines centred inside it are
                // skipped, so subtitles alone do not make a frame heavy.
                const TimelineRect g{band->box.x - 0.02, band->box.y - 0.02, band->box.width + 0.04,
                                     band->box.height + 0.04};
                const double cx = midX(t.box), cy = midY(t.box);
                if (cx >= minX(g) && cx <= maxX(g) && cy >= minY(g) && cy <= maxY(g)) continue;
            }
            outside.push_back(t.box);
        }
        if (!outside.empty() && AISubjectFocus::hasSubstantialText(outside))
            unions.push_back(*AISubjectFocus::unionOf(outside));
    }
    // Divides by all frames, including those without text: 4 heavy frames of 10 just reach the
    // limit.
    const double share = double(unions.size()) / double(frames.size());
    if (share < 0.4) return std::nullopt;
    std::vector<double> x0, y0, x1, y1;
    for (const TimelineRect& b : unions) {
        x0.push_back(minX(b));
        y0.push_back(minY(b));
        x1.push_back(maxX(b));
        y1.push_back(maxY(b));
    }
    Heavy h;
    h.coverage = share;
    // Medians are taken per edge and the size derived from them. As no box has its far edge before
    // its near one, the size cannot turn negative.
    h.box.x = medianOf(x0);
    h.box.y = medianOf(y0);
    h.box.width = medianOf(x1) - h.box.x;
    h.box.height = medianOf(y1) - h.box.y;
    return h;
}

AITextRegions::Report AITextRegions::report(const std::vector<Frame>& frames) {
    Report r;
    if (frames.empty()) return r;
    const std::vector<Candidate> candidates = fixedCandidates(frames);
    // Keys come from the unmerged candidates, because a merged text would no longer match a single
    // recognised line.
    std::set<std::string> keys;
    for (const Candidate& c : candidates) keys.insert(c.key);
    std::vector<Frame> remaining;
    for (const Frame& f : frames) {
        Frame kept{f.time, {}};
        for (const AIVision::Text& t : f.texts)
            if (!keys.count(key(t.string))) kept.texts.push_back(t);
        // A frame is kept even when all its lines were removed; dropping it would shrink the frame
        // count and inflate the shares computed below.
        remaining.push_back(std::move(kept));
    }
    r.band = subtitleBand(remaining);
    std::vector<Fixed> fixed;
    for (const Candidate& c : candidates) fixed.push_back({c.text, c.box, c.coverage, c.places});
    r.fixed = mergeFixed(std::move(fixed));
    r.heavy = heavyText(remaining, r.band);
    return r;
}

}  // namespace tavlen
