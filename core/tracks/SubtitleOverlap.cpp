/*
 * Picks the cues showing at a given time and puts cues into one repeatable order. Sorting works on
 * precomputed keys, joining each cue to its clip through the metadata and to a lane through the
 * caller's rank function.
 */
#include "core/tracks/SubtitleOverlap.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace tavlen::SubtitleOverlap {

// The end is exclusive: of two cues that meet at 2.0, only the later one is active at 2.0.
std::vector<SubtitleCue> active(double time, const std::vector<SubtitleCue>& cues) {
    std::vector<SubtitleCue> out;
    for (const auto& c : cues)
        if (c.start <= time && time < c.end) out.push_back(c);
    return out;
}

std::vector<SubtitleCue> ordered(const std::vector<SubtitleCue>& cues, const SubtitleSourceOverlap::MetaMap& meta,
                                 const SubtitleSourceOverlap::LaneRank& laneRank) {
    // Points into the caller's list, so the sort moves keys and the cues are copied once, at the
    // end.
    struct Keyed {
        const SubtitleCue* cue;
        std::int64_t rank;
        std::string clip;
        std::string id;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(cues.size());
    // A lane's rank is looked up once per clip: many cues come from one clip.
    std::unordered_map<platform::Uuid, std::int64_t> ranks;
    // Cues without a known clip share this single lookup; their empty clip text sorts first within
    // an equal rank.
    std::optional<std::int64_t> unplaced;
    auto rank = [&](const std::optional<platform::Uuid>& clip) {
        if (!clip) return unplaced ? *unplaced : *(unplaced = laneRank(clip));
        auto it = ranks.find(*clip);
        if (it == ranks.end()) it = ranks.emplace(*clip, laneRank(clip)).first;
        return it->second;
    };
    for (const auto& c : cues) {
        std::optional<platform::Uuid> clip;
        if (const auto it = meta.find(c.id); it != meta.end() && it->second.provenance)
            clip = it->second.provenance->clipID;
        keyed.push_back({&c, rank(clip), clip ? clip->toString() : std::string(), c.id.toString()});
    }
    // Cues equal in all four keys keep their given order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& p, const Keyed& q) {
        if (p.cue->start != q.cue->start) return p.cue->start < q.cue->start;
        if (p.rank != q.rank) return p.rank < q.rank;
        if (p.clip != q.clip) return p.clip < q.clip;
        return p.id < q.id;
    });
    std::vector<SubtitleCue> out;
    out.reserve(keyed.size());
    for (const auto& k : keyed) out.push_back(*k.cue);
    return out;
}

}  // namespace tavlen::SubtitleOverlap
