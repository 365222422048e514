/*
 * Cues compete for time greedily: resolve() drops unsure fragments, ranks the rest, and lets each
 * in turn take the longest stretch that freeTime() finds between the cues already accepted. A cue
 * accepted earlier is never changed by a later one, so the ranking decides who yields. The result
 * is sorted back into time order at the end.
 */
#include "core/tracks/SubtitleSourceOverlap.h"

#include <algorithm>

#include "core/subtitles/SubtitleCharacters.h"
#include "core/subtitles/SubtitleLineMeasure.h"

namespace tavlen::SubtitleSourceOverlap {

namespace {

struct Ranked {
    SubtitleCue cue;
    double confidence = 0.5;
    std::optional<platform::Uuid> clip;
    std::int64_t rank = 0;
    double length = 0;
};

struct Interval {
    double a;
    double b;
};

const CueMeta* metaOf(const MetaMap& meta, const SubtitleCue& cue) {
    const auto it = meta.find(cue.id);
    return it == meta.end() ? nullptr : &it->second;
}

// A cue whose confidence is unknown is never a fragment, and one at exactly the threshold stays.
// Size is counted in characters for mostly full-width text and in words otherwise, so "oh well" at
// 0.1 goes while three words at 0.1 stay.
bool isFragment(const SubtitleCue& cue, const CueMeta* m) {
    if (!m || !m->recognitionConfidence || !(*m->recognitionConfidence < fragmentConfidence)) return false;
    const std::size_t count = SubtitleLineMeasure::isMostlyFullWidth(cue.text)
                                  ? SubtitleCharacters::visibleCharacterCount(cue.text)
                                  : SubtitleCharacters::whitespaceWordCount(cue.text);
    return count < 3;
}

// The parts of the cue's span that the rivals, widened by the gap, leave free, in time order.
std::vector<Interval> freeTime(const Ranked& r, const std::vector<Ranked>& accepted, double gap) {
    std::vector<Interval> free{{r.cue.start, r.cue.end}};
    for (const auto& rival : accepted) {
        // Two cues that both lack a clip compare equal here too, so they do not compete with each
        // other.
        if (rival.clip == r.clip) continue;  // cues of one clip never conflict
        const double lo = rival.cue.start - gap, hi = rival.cue.end + gap;
        if (!(r.cue.end > lo && r.cue.start < hi)) continue;
        std::vector<Interval> next;
        for (const auto& in : free) {
            if (!(in.a < hi && lo < in.b)) {
                next.push_back(in);
                continue;
            }
            // A rival inside the interval leaves a piece on either side: 2 to 6 against a rival at
            // 3 to 4 with a gap of 0.1 leaves 2 to 2.9 and 4.1 to 6. A rival covering it leaves
            // nothing.
            if (lo > in.a) next.push_back({in.a, lo});
            if (hi < in.b) next.push_back({hi, in.b});
        }
        free = std::move(next);
    }
    return free;
}

}  // namespace

std::vector<SubtitleCue> resolve(const std::vector<SubtitleCue>& cues, const MetaMap& meta,
                                 const LaneRank& laneRank, const SubtitleSegmentationConfig& config) {
    std::vector<Ranked> ranked;
    ranked.reserve(cues.size());
    for (const auto& cue : cues) {
        const CueMeta* m = metaOf(meta, cue);
        if (isFragment(cue, m)) continue;
        Ranked r;
        r.cue = cue;
        if (m && m->recognitionConfidence) r.confidence = *m->recognitionConfidence;
        if (m && m->provenance) r.clip = m->provenance->clipID;
        r.rank = laneRank(r.clip);
        // Kept from before any trimming, as the measure for the minimum kept fraction.
        r.length = std::max(0.0, cue.end - cue.start);
        ranked.push_back(std::move(r));
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& p, const Ranked& q) {
        if (p.confidence != q.confidence) return p.confidence > q.confidence;
        if (p.rank != q.rank) return p.rank < q.rank;
        if (p.length != q.length) return p.length > q.length;
        return p.cue.start < q.cue.start;
    });
    const double gap = config.gap();
    std::vector<Ranked> accepted;
    for (auto& r : ranked) {
        const auto free = freeTime(r, accepted, gap);
        if (free.empty()) continue;
        // The strict comparison below keeps the earlier of two equally long stretches.
        const Interval* best = &free.front();
        for (const auto& in : free)
            if (in.b - in.a > best->b - best->a) best = &in;
        if (!(best->a == r.cue.start && best->b == r.cue.end)) {
            // With half as the minimum, a cue of 4 seconds whose best stretch is 1.9 is dropped,
            // while one left with 2.9 is trimmed to it.
            if (!(best->b - best->a >= minimumKeptFraction * r.length)) continue;
            r.cue.start = best->a;
            r.cue.end = best->b;
        }
        accepted.push_back(std::move(r));
    }
    std::stable_sort(accepted.begin(), accepted.end(),
                     [](const Ranked& p, const Ranked& q) { return p.cue.start < q.cue.start; });
    std::vector<SubtitleCue> out;
    out.reserve(accepted.size());
    for (auto& r : accepted) out.push_back(std::move(r.cue));
    return out;
}

}  // namespace tavlen::SubtitleSourceOverlap
