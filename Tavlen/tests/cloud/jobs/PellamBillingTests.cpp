// What a job's billing object confirms as charged, and the guidance an AI client reads for it.
#include "Tavlen/cloud/jobs/PellamBilling.h"

#include <gtest/gtest.h>

namespace {

using mcpkit::JSONValue;
using tavlen::PellamBilling;

// Guidance follows the status, not the amount: a "charged" row expects this text even where the
// amount is missing, negative or under review and no charge is confirmed.
const std::string kCharged =
    "Pellam confirms a charge. Provider-successful generation is not refunded for download, save or import failures.";
// The amount beside a refund is what stays charged, so a row with 1.5 confirms 1.5.
const std::string kRefunded =
    "Pellam reports a refund; billing.credits_charged is the remaining net charge (unused reservation returns may be partial).";
const std::string kNotCharged = "Pellam confirms no charge.";
const std::string kReserved = "Credits remain reserved; query the original job. Do not generate again automatically.";
// Also the fallback for an unknown, non-string or absent status, though needsReview stays false
// for those rows.
const std::string kReview =
    "Billing requires reconciliation/review. Keep the original job and idempotency key; do not regenerate or switch models "
    "automatically.";

// Each row holds its guidance by reference, so it must name one of the constants above; a string
// literal would bind to a temporary that is gone once the vector is built.
TEST(PellamBilling, ConfirmsAChargeOnlyWhenTheServiceSaysSo) {
    struct Case {
        const char* billing;
        bool review;
        std::optional<double> confirmed;
        const std::string& guidance;
    };
    // Only a boolean true in review_required withholds the amount: with 12.5 charged, true gives
    // nullopt, while the string "true" still gives 12.5. A not_charged status confirms 0.0 even
    // beside an amount of 9.
    const std::vector<Case> cases{
        {R"({"status":"charged","credits_charged":12.5})", false, 12.5, kCharged},
        {R"({"status":"charged","credits_charged":0})", false, 0.0, kCharged},
        {R"({"status":"charged","credits_charged":-1})", false, std::nullopt, kCharged},
        {R"({"status":"charged","credits_charged":"12.5"})", false, std::nullopt, kCharged},
        {R"({"status":"charged"})", false, std::nullopt, kCharged},
        {R"({"status":"charged","credits_charged":12.5,"review_required":true})", true, std::nullopt, kCharged},
        {R"({"status":"charged","credits_charged":12.5,"review_required":"true"})", false, 12.5, kCharged},
        {R"({"status":"refunded","credits_charged":1.5})", false, 1.5, kRefunded},
        {R"({"status":"not_charged","credits_charged":9})", false, 0.0, kNotCharged},
        {R"({"status":"not_charged"})", false, 0.0, kNotCharged},
        {R"({"status":"not_charged","review_required":true})", true, std::nullopt, kNotCharged},
        {R"({"status":"reserved","credits_charged":4})", false, std::nullopt, kReserved},
        {R"({"status":"pending_review","credits_charged":4})", true, std::nullopt, kReview},
        {R"({"status":"refund_pending","credits_charged":4})", true, std::nullopt, kReview},
        {R"({"status":"paid","credits_charged":4})", false, std::nullopt, kReview},
        {R"({"status":3,"credits_charged":4})", false, std::nullopt, kReview},
        {R"({"credits_charged":4})", false, std::nullopt, kReview},
        {R"({})", false, std::nullopt, kReview},
    };
    // EXPECT lets the remaining rows run after a failure, and the streamed JSON tells which row
    // failed.
    for (const auto& c : cases) {
        const PellamBilling billing{JSONValue::decode(c.billing)};
        EXPECT_EQ(PellamBilling::needsReview(billing), c.review) << c.billing;
        // An empty optional never equals 0.0, so "nothing confirmed" and "confirmed as free" stay
        // distinct.
        EXPECT_EQ(PellamBilling::confirmedCharge(billing), c.confirmed) << c.billing;
        EXPECT_EQ(PellamBilling::guidance(billing), c.guidance) << c.billing;
    }
}

}  // namespace
