#include "Tavlen/cloud/budget/PellamSpendStore.h"

#include "model/timeline/SettingsStore.h"

#include <cmath>

namespace tavlen {

namespace {
// A ledger holds at most a few dozen days; anything far larger was not written by the store.
constexpr std::size_t kMaximumLedgerBytes = 1 << 20;
}  // namespace

PellamSpendStore::PellamSpendStore(SettingsStore& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {
    // A stored value of another kind reads as none and keeps the default.
    if (const std::optional<double> stored = defaults_.doubleValue(dailyLimitKey)) dailyLimit_ = normalisedLimit(*stored);
    if (const std::optional<std::string> data = defaults_.stringValue(ledgerKey); data && data->size() <= kMaximumLedgerBytes)
        ledger_ = DailySpendLedger::fromJsonText(*data).value_or(DailySpendLedger{});
}

double PellamSpendStore::normalisedLimit(double credits) {
    if (!std::isfinite(credits)) return defaultDailyLimit;
    const double whole = std::round(credits);  // halves away from zero
    if (whole < 0) return 0;
    if (whole > maximumDailyLimit) return maximumDailyLimit;
    return whole + 0.0;  // -0 reads back as 0
}

double PellamSpendStore::setDailyLimit(double credits) {
    const double before = dailyLimit_;
    const double limit = normalisedLimit(credits);
    if (limit == before) return before;
    dailyLimit_ = limit;
    defaults_.setDouble(dailyLimitKey, limit);
    emit dailyLimitChanged(limit);
    return before;
}

void PellamSpendStore::saveLedger(const DailySpendLedger& ledger) {
    if (ledger == ledger_) return;
    ledger_ = ledger;
    emit ledgerChanged();
    // A ledger that cannot be written stays in memory only.
    if (const std::optional<std::string> text = ledger_.jsonText()) defaults_.setString(ledgerKey, *text);
}

double PellamSpendStore::spent(Clock::time_point moment) const {
    return ledger_.spent(moment, DayCalendar::current());
}

std::optional<PellamBudgetOverrun> PellamSpendStore::overrun(double credits, Clock::time_point moment) const {
    const double spentThen = spent(moment);
    if (credits + spentThen <= dailyLimit_ + tolerance) return std::nullopt;
    return PellamBudgetOverrun{spentThen, credits, dailyLimit_};
}

void PellamSpendStore::record(double credits, Clock::time_point moment) {
    const DayCalendar& calendar = DayCalendar::current();
    DailySpendLedger next = ledger_;
    next.add(credits, moment, calendar);
    if (const auto cutoff = calendar.movingDays(moment, -keptDays)) next.removeDays(*cutoff, calendar);
    saveLedger(next);
}

}  // namespace tavlen
