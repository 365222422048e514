/*
 * Regroups linked clips by overlap in time. For each given group, reconcileAfterSplit gathers the
 * member clips, has linkClusters join them with a union-find, and writes new group ids back
 * through the state. The first cluster keeps the old id if it has at least two clips, later
 * clusters of that size get a random one, and single clips get none.
 */
#include "model/rules/LinkGroups.h"

#include <algorithm>
#include <numeric>

namespace tavlen::LinkGroups {

std::vector<std::vector<platform::Uuid>> linkClusters(std::vector<Member> m) {
    // This order makes the clusters come out by earliest member, which decides which cluster may
    // keep the old id.
    std::stable_sort(m.begin(), m.end(), [](const Member& a, const Member& b) {
        return a.start < b.start || (a.start == b.start && a.end < b.end);
    });
    std::vector<std::size_t> parent(m.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    // Each pair is tested, so overlap is transitive: 0–2, 1.9–3 and 2.8–4 form one cluster
    // although the first and last never meet. Clips that merely touch, such as 0–1 and 1–2, stay
    // apart.
    for (std::size_t i = 0; i < m.size(); ++i)
        for (std::size_t g = 0; g < i; ++g)
            if (m[i].start < m[g].end - 0.0005 && m[g].start < m[i].end - 0.0005) parent[root(i)] = root(g);
    std::vector<std::vector<platform::Uuid>> clusters;
    std::vector<std::ptrdiff_t> slot(m.size(), -1);
    for (std::size_t i = 0; i < m.size(); ++i) {
        const std::size_t r = root(i);
        if (slot[r] < 0) {
            slot[r] = static_cast<std::ptrdiff_t>(clusters.size());
            clusters.emplace_back();
        }
        clusters[static_cast<std::size_t>(slot[r])].push_back(m[i].id);
    }
    return clusters;
}

void reconcileAfterSplit(TimelineState& state, const std::unordered_set<platform::Uuid>& groups) {
    for (const auto& group : groups) {
        std::vector<Member> members;
        for (const auto& c : state.allClips())
            if (c.linkGroup == group) members.push_back({c.id, c.timelineStart, c.timelineEnd()});
        if (members.empty()) continue;
        const auto clusters = linkClusters(std::move(members));
        for (std::size_t k = 0; k < clusters.size(); ++k) {
            std::optional<platform::Uuid> next;
            if (clusters[k].size() >= 2) next = k == 0 ? group : platform::Uuid::random();
            if (next == group) continue;
            for (const auto& id : clusters[k]) {
                // Each clip is located afresh, so no index is carried across the preceding
                // setClips.
                auto loc = state.location(id);
                if (!loc) continue;
                auto clips = state.clips(loc->track);
                clips[loc->clipIndex].linkGroup = next;
                state.setClips(std::move(clips), loc->track);
            }
        }
    }
}

}  // namespace tavlen::LinkGroups
