#include "Tavlen/cloud/budget/DayCalendar.h"

#include <cerrno>
#include <ctime>

namespace tavlen {

namespace {

class LocalDayCalendar final : public DayCalendar {
public:
    std::optional<Day> day(Clock::time_point moment) const override {
        const std::time_t t = Clock::to_time_t(moment);
        std::tm local{};
        if (!localtime_r(&t, &local)) return std::nullopt;
        return Day{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    }

    std::optional<Clock::time_point> movingDays(Clock::time_point moment, int days) const override {
        const std::time_t t = Clock::to_time_t(moment);
        std::tm local{};
        if (!localtime_r(&t, &local)) return std::nullopt;
        // Calendar days, not multiples of 24 hours: the wall-clock time stays across a DST change.
        local.tm_mday += days;
        local.tm_isdst = -1;
        errno = 0;
        const std::time_t moved = std::mktime(&local);
        if (moved == static_cast<std::time_t>(-1) && errno != 0) return std::nullopt;
        // Keep the moment's fraction of a second.
        return Clock::from_time_t(moved) + (moment - Clock::from_time_t(t));
    }
};

}  // namespace

const DayCalendar& DayCalendar::current() {
    static const LocalDayCalendar calendar;
    return calendar;
}

}  // namespace tavlen
