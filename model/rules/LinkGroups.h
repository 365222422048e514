#pragma once
// Link groups after clips were cut in two: clips of a group that still overlap stay
// together, clusters that no longer overlap become groups of their own, and a clip left
// alone leaves its group. Only `linkGroup` values change.

#include "model/timeline/TimelineState.h"

#include <unordered_set>
#include <vector>

namespace tavlen::LinkGroups {

struct Member {
    platform::Uuid id;
    double start = 0;
    double end = 0;
};

// Clusters of members joined through chains of overlaps of more than 0.5 ms, ordered by
// their earliest member (start, then end).
std::vector<std::vector<platform::Uuid>> linkClusters(std::vector<Member> members);

void reconcileAfterSplit(TimelineState& state, const std::unordered_set<platform::Uuid>& groups);

}  // namespace tavlen::LinkGroups
