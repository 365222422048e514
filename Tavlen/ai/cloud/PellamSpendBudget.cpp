/*
 * Passes the upscale budget's questions and records on to the shared spend store and has
 * PellamJobGate build the refusal from that same store, so no figure is kept here that could drift
 * from it.
 */
#include "Tavlen/ai/cloud/PellamSpendBudget.h"

#include "Tavlen/ai/cloud/PellamJobGate.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"

namespace tavlen {

double PellamSpendBudget::dailyLimit() const { return store_.dailyLimit(); }

double PellamSpendBudget::spent(Clock::time_point at) const { return store_.spent(at); }

std::optional<PellamBudget::Overrun> PellamSpendBudget::overrun(double credits, Clock::time_point at) const {
    return store_.overrun(credits, at);
}

void PellamSpendBudget::record(double credits, Clock::time_point at) { store_.record(credits, at); }

AIToolResult PellamSpendBudget::budgetExceededJSON(double needed) const {
    return PellamJobGate::budgetExceededJSON(needed, store_);
}

}  // namespace tavlen
