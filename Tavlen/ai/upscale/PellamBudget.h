#pragma once
// What the upscale tool and its completion ask of the daily credit budget: the limit, what was
// spent on a day, whether more would overrun it, recording a reservation, and the answer of a
// job the budget blocks. Main thread only. The application implements it on its spend store
// (PellamSpendBudget).
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/budget/PellamReservation.h"

#include <chrono>
#include <optional>

namespace tavlen {

class PellamBudget {
public:
    using Clock = std::chrono::system_clock;
    // Credits held against a day's budget for one job: the spend store's own, so a hold can
    // settle it.
    using Reservation = PellamReservation;
    using Overrun = PellamBudgetOverrun;

    virtual ~PellamBudget() = default;

    virtual double dailyLimit() const = 0;
    // Credits recorded for the local day of `at`; 0 when none.
    virtual double spent(Clock::time_point at) const = 0;
    // Nothing while spent + `credits` stays within the limit + 0.0005.
    virtual std::optional<Overrun> overrun(double credits, Clock::time_point at) const = 0;
    virtual void record(double credits, Clock::time_point at) = 0;
    // "status" "blocked", "code" "daily_budget_exceeded" and where to raise the limit.
    virtual AIToolResult budgetExceededJSON(double needed) const = 0;
};

}  // namespace tavlen
