#pragma once
// The application's one spend store: the daily credit limit and the ledger of credits counted
// per day, both kept in the settings store. The application makes it and hands it to the paid
// features. Main thread only.
#include "Tavlen/cloud/budget/DailySpendLedger.h"
#include "Tavlen/cloud/budget/PellamReservation.h"

#include <QObject>

#include <optional>

namespace tavlen {

class SettingsStore;

class PellamSpendStore : public QObject {
    Q_OBJECT
public:
    using Clock = DayCalendar::Clock;
    static constexpr const char* dailyLimitKey = "Tavlen.pellam.dailyCreditLimit";
    static constexpr const char* ledgerKey = "Tavlen.pellam.creditLedger.v1";
    static constexpr double defaultDailyLimit = 1000;
    static constexpr double maximumDailyLimit = 1'000'000;
    // Within this many credits over the limit a request still fits.
    static constexpr double tolerance = 0.0005;
    // Days older than this before a recorded moment are dropped.
    static constexpr int keptDays = 40;

    // Reads both values (falling back as normalise() and an empty ledger say); writes nothing.
    explicit PellamSpendStore(SettingsStore& defaults, QObject* parent = nullptr);

    double dailyLimit() const { return dailyLimit_; }
    // Normalises the value and stores it when it changes; returns the limit before the call.
    double setDailyLimit(double credits);
    // Whole, from 0 to 1,000,000, halves away from zero; not finite gives 1000.
    static double normalisedLimit(double credits);

    const DailySpendLedger& ledger() const { return ledger_; }
    // Replaces the ledger and stores it when it differs from the current one.
    void saveLedger(const DailySpendLedger& ledger);

    double spent(Clock::time_point moment) const;
    // Nothing when spent + credits stays within the limit + the tolerance.
    std::optional<PellamBudgetOverrun> overrun(double credits, Clock::time_point moment) const;
    // Counts the credits on the moment's day and drops the days before the moment 40 days back.
    void record(double credits, Clock::time_point moment);

signals:
    void dailyLimitChanged(double limit);
    void ledgerChanged();

private:
    SettingsStore& defaults_;
    double dailyLimit_ = defaultDailyLimit;
    DailySpendLedger ledger_;
};

}  // namespace tavlen
