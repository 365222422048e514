#pragma once
// The credits one cloud job holds against the daily budget, from its reservation to its end:
// settled to the charge the service confirms, or released when the job cost nothing.
#include "Tavlen/cloud/budget/PellamSpendStore.h"

#include <optional>

namespace tavlen {

struct PellamHeldCredits {
    // A confirmed charge this close to the held credits leaves the hold as it is.
    static constexpr double settleTolerance = 0.0001;

    // What this job has counted in the ledger and on which day; none when nothing is held.
    std::optional<PellamReservation> held;
    PellamSpendStore* store = nullptr;

    PellamHeldCredits(std::optional<PellamReservation> held, PellamSpendStore& store) : held(held), store(&store) {}

    // Takes the held credits off their day and records `charged` for now, which is then held;
    // a charge that is not finite or below 0 changes nothing.
    void settle(double charged);
    void release();

private:
    void takeOffHeldDay();
};

}  // namespace tavlen
