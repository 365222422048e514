#pragma once
// The small records of the daily budget that callers keep: a job's reservation and the reason a
// request does not fit the day.
#include <chrono>

namespace tavlen {

// Credits counted against the budget for one job, and the moment whose day they count on.
struct PellamReservation {
    double credits = 0;
    std::chrono::system_clock::time_point day;
    friend bool operator==(const PellamReservation&, const PellamReservation&) = default;
};

// Why a request does not fit the day: the values as they were compared.
struct PellamBudgetOverrun {
    double spent = 0, requested = 0, limit = 0;
    friend bool operator==(const PellamBudgetOverrun&, const PellamBudgetOverrun&) = default;
};

}  // namespace tavlen
