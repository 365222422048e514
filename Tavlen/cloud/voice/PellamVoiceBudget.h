#pragma once
// A cloud voice-over run's credits against the daily budget: the quoted total of every batch
// still to generate, counted once in the day's ledger, held as one hold per batch, with the
// credits confirmed charged and those whose outcome is unknown. Each hold ends once: settled,
// released, dropped as uncertain (still counted) or released when the run ends. A plain value of
// the run's cloud batches; main thread only, as the spend store it writes.
#include "Tavlen/cloud/budget/PellamHeldCredits.h"
#include "Tavlen/cloud/jobs/PellamQuote.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace tavlen {

struct PellamVoiceBudget {
    // One entry per quoted batch, in quote order; emptied when its batch's hold ends.
    std::vector<std::optional<PellamHeldCredits>> held;
    std::vector<PellamQuote> quotes;  // same order; only their credits count
    double charged = 0;
    double uncertain = 0;

    // Nothing without quotes, with a quote that is not a finite amount of at least 0, or when
    // the total does not fit today's budget; then nothing is recorded. Otherwise the total is
    // recorded once for now and each quote held with that moment as its day.
    static std::optional<PellamVoiceBudget> reserve(const std::vector<PellamQuote>& quotes, PellamSpendStore& store);

    // Positions are indices of `quotes`. A charge below 0 settles as 0; one that is not finite
    // marks the batch uncertain (its quote stays spent).
    void settle(std::size_t position, double credits);
    void release(std::size_t position);
    // The batch may have been charged: its quote counts as uncertain and stays spent.
    void markUncertain(std::size_t position);
    // Gives every remaining hold back to its day, in one ledger change.
    void releaseAll();
};

}  // namespace tavlen
