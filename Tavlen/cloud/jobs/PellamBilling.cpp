/*
 * Reads the money facts of a billing object: whether it needs review, which charge it confirms and
 * which fixed text explains it. A missing or non-string status is read as an empty word, which
 * matches no known status, so it confirms no amount and gets the review text.
 */
#include "Tavlen/cloud/jobs/PellamBilling.h"

#include <cmath>

namespace tavlen {

namespace {

std::string status(const PellamBilling& billing) {
    const std::string* word = billing.json.stringMember("status");
    return word ? *word : std::string();
}

}  // namespace

bool PellamBilling::needsReview(const PellamBilling& billing) {
    const mcpkit::JSONValue* review = billing.json["review_required"];
    if (review && review->boolValue() == true) return true;
    const std::string word = status(billing);
    return word == "pending_review" || word == "refund_pending";
}

std::optional<double> PellamBilling::confirmedCharge(const PellamBilling& billing) {
    // Review comes first: a status of "charged" with review_required true confirms no amount, even
    // when credits_charged is present.
    if (needsReview(billing)) return std::nullopt;
    const std::string word = status(billing);
    // Zero follows from the status alone; credits_charged is not read.
    if (word == "not_charged") return 0.0;
    if (word != "charged" && word != "refunded") return std::nullopt;
    const mcpkit::JSONValue* charged = billing.json["credits_charged"];
    const std::optional<double> credits = charged ? charged->doubleValue() : std::nullopt;
    // "refunded" with credits_charged 3 gives 3, the charge that remains. A missing, negative or
    // non-finite number gives none, not zero.
    if (!credits || !std::isfinite(*credits) || *credits < 0) return std::nullopt;
    return credits;
}

const std::string& PellamBilling::guidance(const PellamBilling& billing) {
    static const std::string charged =
        "Pellam confirms a charge. Provider-successful generation is not refunded for download, save or import failures.";
    static const std::string refunded =
        "Pellam reports a refund; billing.credits_charged is the remaining net charge (unused reservation returns may be "
        "partial).";
    static const std::string notCharged = "Pellam confirms no charge.";
    static const std::string reserved =
        "Credits remain reserved; query the original job. Do not generate again automatically.";
    static const std::string review =
        "Billing requires reconciliation/review. Keep the original job and idempotency key; do not regenerate or switch "
        "models automatically.";
    const std::string word = status(billing);
    if (word == "charged") return charged;
    if (word == "refunded") return refunded;
    if (word == "not_charged") return notCharged;
    if (word == "reserved") return reserved;
    // The cautious text is the fallback, for the review statuses as well as a missing or unknown
    // one.
    return review;
}

}  // namespace tavlen
