#include "Tavlen/cloud/tasks/CloudTaskSummary.h"

#include <cmath>

namespace tavlen {

bool CloudTaskSummary::isUsableQuote(const std::optional<double>& credits) {
    return credits && std::isfinite(*credits) && *credits >= 0;
}

CloudTaskSummary::CloudTaskSummary(const std::vector<Entry>& entries) {
    ids.reserve(entries.size());
    for (const Entry& entry : entries) {
        ids.push_back(entry.id);
        if (entry.attention) ++attentionCount;
        if (entry.completed) ++completedCount;
        if (!entry.active) continue;
        ++activeCount;
        if (entry.queued) ++queuedCount;
        if (isUsableQuote(entry.credits)) {
            ++quotedCount;
            estimatedCredits += *entry.credits;
        }
    }
    hasPendingQuote = quotedCount != activeCount;
}

}  // namespace tavlen
