#pragma once
// The credits counted on each local calendar day, keyed by the day's "YYYY-MM-DD" text, and
// the JSON form {"days": {...}} the spend store keeps them in (with "settled": {...} once a
// settlement has been recorded).
#include "Tavlen/cloud/budget/DayCalendar.h"

#include <map>
#include <optional>
#include <string>

namespace tavlen {

struct DailySpendLedger {
    using Clock = DayCalendar::Clock;

    // Zero-padded keys, so text order is date order.
    std::map<std::string, double> days;
    // The settlements already moved into `days`, each under the key of what was settled (a
    // receipt) with the day it moved: stored in the same text as the days, so a settlement seen
    // again, after a crash before its receipt said so, moves nothing twice.
    std::map<std::string, std::string> settled{};

    // A reservation whose job may run on at the service after the application quit or crashed:
    // counted in `days`, kept under the job's key until its run ends, and settled from the
    // service's billing on a later launch (or adopted by a repeat of the key).
    struct PendingHold {
        double credits = 0;
        Clock::time_point day;          // the moment the credits were counted on
        std::string jobID;              // the service's id, empty until known
        std::string holder;             // who holds it now: a run's token
        // Settled from the billing: `credits` is then the charge, which `days` counts; a repeat
        // of the key still takes it over, and counts nothing more.
        bool settled = false;
        // The service ended the job without a result (it failed, or was cancelled): a launch has
        // nothing of it to offer, and a settled one is not read again.
        bool failed = false;
        // Where the job's result is downloaded to, once chosen, and the file answered once the
        // result was saved: a repeat of the key fetches into the same place or answers that file.
        std::string file;
        std::string saved;
        // What the job makes and its name, for the task list after a relaunch (may be empty).
        std::string kind;
        std::string title;
        // Whether its request may have reached the service: false only while a run that marks
        // the moment of its POST has not come to it yet (a reference upload, an earlier batch),
        // so that the next launch gives back the credits of work never sent. A hold read without
        // the mark counts as sent.
        bool sent = true;
        friend bool operator==(const PendingHold&, const PendingHold&) = default;
    };
    std::map<std::string, PendingHold> pending{};

    // "%04d-%02d-%02d" of the moment's day; a part the calendar cannot give counts as 0.
    static std::string dayKey(Clock::time_point moment, const DayCalendar& calendar);

    // The credits counted on the moment's day; 0 when it has no entry.
    double spent(Clock::time_point moment, const DayCalendar& calendar) const;
    // Only an amount above 0 counts; a day starts from 0.
    void add(double credits, Clock::time_point moment, const DayCalendar& calendar);
    // Takes an amount above 0 off a day that has an entry, floored at 0; a day that reaches 0 is
    // removed.
    void subtract(double credits, Clock::time_point moment, const DayCalendar& calendar);
    // Keeps the cut-off's day and every later one (and the settlements and pending holds of
    // those days).
    void removeDays(Clock::time_point before, const DayCalendar& calendar);

    bool hasSettled(const std::string& key) const { return settled.count(key) != 0; }
    // Records that the settlement under `key` has been moved into the moment's day.
    void markSettled(const std::string& key, Clock::time_point moment, const DayCalendar& calendar);
    // Settles a pending hold with the charge its billing confirms: the reserved credits off the
    // reserved day, the charge on it, the key marked settled, the hold kept as settled at the
    // charge (for a repeat of the key to take over). The days move once per key.
    void settlePending(const std::string& key, double charged, const DayCalendar& calendar);
    // Gives back the holds of work that never reached the service (not sent, no job id): their
    // credits off their days, the holds gone. Only at launch, before any run holds one. Returns
    // how many went.
    std::size_t releaseUnsent(const DayCalendar& calendar);

    // Compact JSON text; nothing when a value cannot be written (not finite).
    std::optional<std::string> jsonText() const;
    // Nothing unless the text is a JSON object whose "days" is an object of numbers.
    static std::optional<DailySpendLedger> fromJsonText(const std::string& text);

    friend bool operator==(const DailySpendLedger&, const DailySpendLedger&) = default;
};

}  // namespace tavlen
