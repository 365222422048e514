/*
 * Turns a price into either a counted reservation or an answer for the AI. A hold already pending
 * under the caller's key is tried first; otherwise the budget check, the approval question and the
 * recording follow in that order. New credits are recorded only in the last step, so a refusal or
 * a question leaves no new count to undo.
 */
#include "Tavlen/ai/cloud/PellamJobGate.h"

#include "Tavlen/cloud/budget/PellamPendingHolds.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"

#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;

PellamJobGate::Decision PellamJobGate::decide(PellamSpendStore& store, double credits, const Approval& approval,
                                              const std::string& pendingKey) {
    if (!pendingKey.empty() && store.ledger().pending.count(pendingKey)) {
        // Counted already, on its own day: the budget was checked when it was. A job the service
        // named was approved when it was started; the repeat only reaches it again.
        if (approval && !PellamPendingHolds::namesJob(store, pendingKey))
            if (std::optional<AIToolResult> question = approval()) return {std::move(*question)};
        // An empty result falls through to the ordinary path below, with its budget check and a
        // new count.
        if (const auto adopted = PellamPendingHolds::adopt(store, pendingKey, {})) return {*adopted};
    }
    if (store.overrun(credits, PellamSpendStore::Clock::now())) return {budgetExceededJSON(credits, store)};
    if (approval)
        if (std::optional<AIToolResult> question = approval()) return {std::move(*question)};
    // The reservation carries the same instant the credits were recorded under; two clock reads
    // could fall on either side of midnight and name different days.
    const auto now = PellamSpendStore::Clock::now();
    store.record(credits, now);
    return {Reservation{credits, now}};
}

// The finite test is needed beside the comparison because positive infinity would pass credits >=
// 0.
bool PellamJobGate::usablePrice(double credits) { return std::isfinite(credits) && credits >= 0; }

AIToolResult PellamJobGate::budgetExceededJSON(double needed, const PellamSpendStore& store) {
    return AIToolResult::ok(JSONValue::object({
        {"status", "blocked"},
        {"code", "daily_budget_exceeded"},
        {"credits_needed", needed},
        {"spent_today_credits", store.spent(PellamSpendStore::Clock::now())},
        {"daily_limit_credits", store.dailyLimit()},
        {"settings_section", "pellam"},
        {"settings_field", "daily_ai_credit_limit"},
        {"next_step",
         "Nothing started or charged. Notify the user in their conversation language that the daily hard budget is "
         "exhausted. They can raise it in Orvik Settings > Pellam, or explicitly ask you to help change it with "
         "set_settings. Do not ask for a one-off budget bypass or silently raise it. Full access obeys the same cap."},
    }));
}

}  // namespace tavlen
