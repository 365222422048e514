#pragma once
// The counts of a list of cloud tasks: one per project group and one over all tasks, made only
// from a list of entries (summaries are never added to each other).
#include "platform/system/Uuid.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace mcpkit {
class JSONValue;
}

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
    std::size_t activeCount = 0;
    // Active entries whose progress is queued; a queued entry that is not active counts nowhere.
    std::size_t queuedCount = 0;
    // Entries needing attention, active or not.
    std::size_t attentionCount = 0;
    // The sum of the usable quotes of the active entries, added in entry order from 0.
    double estimatedCredits = 0;
    // Active entries with a usable quote (present, finite, not below zero).
    std::size_t quotedCount = 0;
    // Some active entry has no usable quote.
    bool hasPendingQuote = false;
    std::size_t completedCount = 0;

    CloudTaskSummary() = default;
    explicit CloudTaskSummary(const std::vector<Entry>& entries);

    // Active tasks past their queue; derived, never stored.
    std::size_t inProgressCount() const { return activeCount - queuedCount; }

    // A quote the counts take: present, finite and not below zero (zero counts).
    static bool isUsableQuote(const std::optional<double>& credits);

    // The counts as AI tools read them: "active_count", "queued_count", "in_progress_count",
    // "needs_attention_count", "completed_count", "quote_pending", and "estimated_credits" only
    // while some active task is quoted.
    mcpkit::JSONValue jsonValue() const;

    bool operator==(const CloudTaskSummary&) const = default;
};

}  // namespace tavlen
