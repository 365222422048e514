#pragma once
// The billing object of a job answer, held exactly as the service sent it, with what it confirms
// as charged and the fixed guidance an AI client reads about it.
#include "mcp-kit/JSONValue.h"

#include <optional>
#include <string>

namespace tavlen {

struct PellamBilling {
    mcpkit::JSONValue json;

    // "review_required" true, or a status of "pending_review" or "refund_pending".
    static bool needsReview(const PellamBilling& billing);
    // The credits the service confirms as charged; none when it confirms no amount.
    static std::optional<double> confirmedCharge(const PellamBilling& billing);
    // One of five fixed English texts, by "status" alone.
    static const std::string& guidance(const PellamBilling& billing);
    bool operator==(const PellamBilling&) const = default;
};

}  // namespace tavlen
