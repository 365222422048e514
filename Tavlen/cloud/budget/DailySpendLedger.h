#pragma once
// The credits counted on each local calendar day, keyed by the day's "YYYY-MM-DD" text, and
// the JSON form {"days": {...}} the spend store keeps them in.
#include "Tavlen/cloud/budget/DayCalendar.h"

#include <map>
#include <optional>
#include <string>

namespace tavlen {

struct DailySpendLedger {
    using Clock = DayCalendar::Clock;

    // Zero-padded keys, so text order is date order.
    std::map<std::string, double> days;

    // "%04d-%02d-%02d" of the moment's day; a part the calendar cannot give counts as 0.
    static std::string dayKey(Clock::time_point moment, const DayCalendar& calendar);

    // The credits counted on the moment's day; 0 when it has no entry.
    double spent(Clock::time_point moment, const DayCalendar& calendar) const;
    // Only an amount above 0 counts; a day starts from 0.
    void add(double credits, Clock::time_point moment, const DayCalendar& calendar);
    // Takes an amount above 0 off a day that has an entry, floored at 0; a day that reaches 0 is
    // removed.
    void subtract(double credits, Clock::time_point moment, const DayCalendar& calendar);
    // Keeps the cut-off's day and every later one.
    void removeDays(Clock::time_point before, const DayCalendar& calendar);

    // Compact JSON text; nothing when a value cannot be written (not finite).
    std::optional<std::string> jsonText() const;
    // Nothing unless the text is a JSON object whose "days" is an object of numbers.
    static std::optional<DailySpendLedger> fromJsonText(const std::string& text);

    friend bool operator==(const DailySpendLedger&, const DailySpendLedger&) = default;
};

}  // namespace tavlen
