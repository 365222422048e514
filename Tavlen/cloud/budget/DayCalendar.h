#pragma once
// The calendar that budget days are counted in: the year, month and day of a moment, and the
// moment a number of calendar days away. The application passes the user's current one.
#include <chrono>
#include <optional>

namespace tavlen {

class DayCalendar {
public:
    using Clock = std::chrono::system_clock;
    struct Day {
        int year = 0, month = 0, day = 0;
    };

    virtual ~DayCalendar() = default;
    // Nothing when the calendar cannot place the moment.
    virtual std::optional<Day> day(Clock::time_point moment) const = 0;
    // The same wall-clock time `days` calendar days away; nothing when it cannot be computed.
    virtual std::optional<Clock::time_point> movingDays(Clock::time_point moment, int days) const = 0;

    // The user's calendar in the process's time zone (TZ or the system's), as it is at the call.
    static const DayCalendar& current();
};

}  // namespace tavlen
