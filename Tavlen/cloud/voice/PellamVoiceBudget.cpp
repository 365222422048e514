#include "Tavlen/cloud/voice/PellamVoiceBudget.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

std::optional<PellamVoiceBudget> PellamVoiceBudget::reserve(const std::vector<PellamQuote>& quotes,
                                                            PellamSpendStore& store) {
    if (quotes.empty()) return std::nullopt;
    double total = 0;
    for (const PellamQuote& quote : quotes) total += quote.credits;
    for (const PellamQuote& quote : quotes)
        if (!std::isfinite(quote.credits) || quote.credits < 0) return std::nullopt;
    const auto now = PellamSpendStore::Clock::now();
    if (store.overrun(total, now)) return std::nullopt;
    store.record(total, now);
    PellamVoiceBudget budget;
    budget.quotes = quotes;
    budget.held.reserve(quotes.size());
    for (const PellamQuote& quote : quotes) budget.held.emplace_back(PellamHeldCredits(PellamReservation{quote.credits, now}, store));
    return budget;
}

void PellamVoiceBudget::settle(std::size_t position, double credits) {
    // The job finished: whatever it says it charged, its hold ends here, or the run's end would
    // give a finished batch's quote back. A charge below 0 is nothing charged; one that is not a
    // number leaves the quote counted, as a batch whose charge is unknown.
    if (!std::isfinite(credits)) return markUncertain(position);
    credits = std::max(credits, 0.0);
    std::optional<PellamHeldCredits>& hold = held.at(position);
    if (hold) hold->settle(credits);
    hold.reset();
    charged += credits;
}

void PellamVoiceBudget::release(std::size_t position) {
    std::optional<PellamHeldCredits>& hold = held.at(position);
    if (hold) hold->release();
    hold.reset();
}

void PellamVoiceBudget::markUncertain(std::size_t position) {
    std::optional<PellamHeldCredits>& hold = held.at(position);
    if (!hold) return;
    uncertain += quotes.at(position).credits;
    hold.reset();
}

void PellamVoiceBudget::releaseAll() {
    // The whole new ledger is built first and handed to the store once, so the store's value
    // and what it saved are the same at every moment.
    PellamSpendStore* store = nullptr;
    DailySpendLedger ledger;
    for (std::optional<PellamHeldCredits>& hold : held) {
        if (!hold) continue;
        if (hold->held) {
            if (!store) {
                store = hold->store;
                ledger = store->ledger();
            }
            ledger.subtract(hold->held->credits, hold->held->day, DayCalendar::current());
        }
        hold.reset();
    }
    if (store) store->saveLedger(ledger);
}

}  // namespace tavlen
