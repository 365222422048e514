/*
 * Counts a list of task entries in one pass and renders the counts as JSON, with a credit estimate
 * only when an active entry had a usable quote.
 */
#include "Tavlen/cloud/tasks/CloudTaskSummary.h"

#include "mcp-kit/JSONValue.h"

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
        // Attention and completion count for inactive entries too. Queued ones count only past
        // this line, so queuedCount never exceeds activeCount and the unsigned subtraction in
        // inProgressCount cannot wrap.
        if (!entry.active) continue;
        ++activeCount;
        if (entry.queued) ++queuedCount;
        if (isUsableQuote(entry.credits)) {
            ++quotedCount;
            estimatedCredits += *entry.credits;
        }
    }
    // Active entries quoted 5, nothing and 0 give quotedCount 2 of 3, an estimate of 5 and a
    // pending quote.
    hasPendingQuote = quotedCount != activeCount;
}

mcpkit::JSONValue CloudTaskSummary::jsonValue() const {
    mcpkit::JSONValue::Object members{
        {"active_count", activeCount},
        {"queued_count", queuedCount},
        {"in_progress_count", inProgressCount()},
        {"needs_attention_count", attentionCount},
        {"completed_count", completedCount},
        {"quote_pending", hasPendingQuote},
    };
    if (quotedCount > 0) members.emplace("estimated_credits", estimatedCredits);
    return mcpkit::JSONValue(std::move(members));
}

}  // namespace tavlen
