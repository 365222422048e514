#pragma once
// The upscale tool's budget on the application's one spend store, so that upscaling and every
// other paid start count against the same day. Main thread only.
#include "Tavlen/ai/upscale/PellamBudget.h"

namespace tavlen {

class PellamSpendStore;

class PellamSpendBudget final : public PellamBudget {
public:
    explicit PellamSpendBudget(PellamSpendStore& store) : store_(store) {}

    double dailyLimit() const override;
    double spent(Clock::time_point at) const override;
    std::optional<Overrun> overrun(double credits, Clock::time_point at) const override;
    void record(double credits, Clock::time_point at) override;
    AIToolResult budgetExceededJSON(double needed) const override;

    PellamSpendStore& store() const { return store_; }

private:
    PellamSpendStore& store_;
};

}  // namespace tavlen
