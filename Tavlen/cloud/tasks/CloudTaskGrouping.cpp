/*
 * Turns a flat task list into groups keyed by the owner's generation in one pass, then summarises
 * each group from its own tasks and the whole list from all of them.
 */
#include "Tavlen/cloud/tasks/CloudTaskGrouping.h"

#include <unordered_map>

namespace tavlen {

CloudTaskGrouping::CloudTaskGrouping(const std::vector<Entry>& entries) {
    // The map has no order to rely on, so owners records each generation when it is first met:
    // entries of 7, 3, 7 give group 7 with two tasks, then group 3 with one.
    std::vector<CloudTaskOwner> owners;
    std::unordered_map<std::uint64_t, std::vector<CloudTaskSummary::Entry>> tasks;
    std::vector<CloudTaskSummary::Entry> all;
    all.reserve(entries.size());
    for (const Entry& entry : entries) {
        auto [place, isNew] = tasks.try_emplace(entry.owner.generation);
        if (isNew) owners.push_back(entry.owner);
        place->second.push_back(entry.task);
        all.push_back(entry.task);
    }
    groups.reserve(owners.size());
    for (CloudTaskOwner& owner : owners) {
        CloudTaskSummary group(tasks.at(owner.generation));
        groups.push_back({std::move(owner), std::move(group)});
    }
    summary = CloudTaskSummary(all);
}

const CloudTaskGroup* CloudTaskGrouping::group(std::uint64_t generation) const {
    for (const CloudTaskGroup& g : groups)
        if (g.owner.generation == generation) return &g;
    return nullptr;
}

}  // namespace tavlen
