#include "Tavlen/cloud/tasks/CloudTaskSummary.h"

namespace tavlen {

CloudTaskSummary::CloudTaskSummary(const std::vector<Entry>& entries) {
    ids.reserve(entries.size());
    for (const Entry& entry : entries) ids.push_back(entry.id);
}

}  // namespace tavlen
