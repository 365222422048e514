#pragma once
// One task as the task list counts it, and the record made from a list of them. The record holds
// the tasks' ids in order for now; the counts are made from the same entries where they are read.
#include "platform/system/Uuid.h"

#include <optional>
#include <vector>

namespace tavlen {

struct CloudTaskSummary {
    struct Entry {
        platform::Uuid id;
        bool active = false;     // still under way
        bool queued = false;     // its progress is in the queued phase
        bool attention = false;  // needs the user's attention
        std::optional<double> credits;  // the quoted credits, while known
        bool completed = false;  // finished successfully and still listed

        bool operator==(const Entry&) const = default;
    };

    // The id of every entry, in entry order.
    std::vector<platform::Uuid> ids;

    CloudTaskSummary() = default;
    explicit CloudTaskSummary(const std::vector<Entry>& entries);

    bool operator==(const CloudTaskSummary&) const = default;
};

}  // namespace tavlen
