#pragma once
// What the upscale tool and its completion ask of the daily credit budget: the limit, what was
// spent on a day, whether more would overrun it, recording a reservation, and the answer of a
// job the budget blocks. Main thread only.
#include "Tavlen/ai/router/AIToolResult.h"

#include <chrono>
#include <optional>

namespace tavlen {

class PellamBudget {
public:
    using Clock = std::chrono::system_clock;
    // Credits held against a day's budget for one job.
    struct Reservation {
        double credits = 0;
        Clock::time_point day;
    };
    struct Overrun {
        double spent = 0, requested = 0, limit = 0;
    };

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
