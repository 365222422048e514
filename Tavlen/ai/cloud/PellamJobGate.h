#pragma once
// The daily budget's gate before a paid start: the budget check, the tool's own approval, the
// reservation, and the "blocked" answer of a job the budget refuses. Main thread only.
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/budget/PellamReservation.h"

#include <functional>
#include <string>
#include <optional>
#include <variant>

namespace tavlen {

class PellamSpendStore;

struct PellamJobGate {
    using Reservation = PellamReservation;

    // Every paid tool's refusal of a price that is not a finite number of at least 0.
    static constexpr const char* invalidPriceText = "Pellam returned an invalid price; nothing was started.";
    // A price one can reckon with: finite credits of at least 0 (0 and -0 pass).
    static bool usablePrice(double credits);

    // Either the credits are counted (end the hold through PellamHeldCredits), or nothing was
    // counted and the caller answers the AI with this result.
    struct Decision {
        std::variant<Reservation, AIToolResult> outcome;

        const Reservation* reserved() const { return std::get_if<Reservation>(&outcome); }
        const AIToolResult* needsConfirmation() const { return std::get_if<AIToolResult>(&outcome); }
    };
    // The tool's own approval rules: the question to answer with, or nothing to go ahead.
    using Approval = std::function<std::optional<AIToolResult>()>;

    // The budget first, in every access mode; then `approval`; then the credits are recorded now.
    // Callers have refused a price that is not a finite number of at least 0.
    // With `pendingKey`: a reservation a quit or crash left pending under that key (the same
    // request, posted again with its key, reaches the same job) is taken over after `approval`
    // instead of a new one being counted; `approval` is asked only while the service has named
    // no job for it.
    static Decision decide(PellamSpendStore& store, double credits, const Approval& approval = {},
                           const std::string& pendingKey = {});

    // "status" "blocked", "code" "daily_budget_exceeded", today's spending, the limit and where to
    // raise it; not an error.
    static AIToolResult budgetExceededJSON(double needed, const PellamSpendStore& store);
};

}  // namespace tavlen
