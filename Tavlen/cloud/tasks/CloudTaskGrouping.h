#pragma once
// The cloud tasks grouped by the project that started them, in the order each project first
// appears, with a summary per group and one over all tasks. A value, replaced whole.
#include "Tavlen/cloud/tasks/CloudTaskOwner.h"
#include "Tavlen/cloud/tasks/CloudTaskSummary.h"

#include <cstdint>
#include <vector>

namespace tavlen {

struct CloudTaskGroup {
    CloudTaskOwner owner;
    CloudTaskSummary summary;

    std::uint64_t id() const { return owner.generation; }
    bool operator==(const CloudTaskGroup&) const = default;
};

struct CloudTaskGrouping {
    struct Entry {
        CloudTaskOwner owner;
        CloudTaskSummary::Entry task;
    };

    std::vector<CloudTaskGroup> groups;
    CloudTaskSummary summary;

    CloudTaskGrouping() = default;
    // The first entry of a generation names its group's owner: later entries of the same
    // generation with another token, short id or title join that group unchanged.
    explicit CloudTaskGrouping(const std::vector<Entry>& entries);

    // The group of a project's document generation, or null.
    const CloudTaskGroup* group(std::uint64_t generation) const;

    bool operator==(const CloudTaskGrouping&) const = default;
};

}  // namespace tavlen
