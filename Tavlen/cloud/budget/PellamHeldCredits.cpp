#include "Tavlen/cloud/budget/PellamHeldCredits.h"

#include <cmath>

namespace tavlen {

void PellamHeldCredits::takeOffHeldDay() {
    DailySpendLedger ledger = store->ledger();
    ledger.subtract(held->credits, held->day, DayCalendar::current());
    store->saveLedger(ledger);
}

void PellamHeldCredits::settle(double charged) {
    if (!held) return;
    // A charge that is not a finite amount of at least 0 confirms nothing: taking the hold off
    // for it would lose the credits this job counted.
    if (!std::isfinite(charged) || charged < 0) return;
    if (std::fabs(held->credits - charged) <= settleTolerance) return;
    takeOffHeldDay();
    const auto now = DayCalendar::Clock::now();
    store->record(charged, now);
    held = PellamReservation{charged, now};
}

void PellamHeldCredits::release() {
    if (!held) return;
    takeOffHeldDay();
    held.reset();
}

}  // namespace tavlen
