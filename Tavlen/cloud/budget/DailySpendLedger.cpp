#include "Tavlen/cloud/budget/DailySpendLedger.h"

#include "mcp-kit/JSONValue.h"

#include <cmath>
#include <cstdio>
#include <exception>

namespace tavlen {

using mcpkit::JSONValue;

std::string DailySpendLedger::dayKey(Clock::time_point moment, const DayCalendar& calendar) {
    const DayCalendar::Day d = calendar.day(moment).value_or(DayCalendar::Day{});
    char text[48];
    // Integers only, so the locale cannot change the digits.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

double DailySpendLedger::spent(Clock::time_point moment, const DayCalendar& calendar) const {
    const auto it = days.find(dayKey(moment, calendar));
    return it == days.end() ? 0 : it->second;
}

void DailySpendLedger::add(double credits, Clock::time_point moment, const DayCalendar& calendar) {
    if (!(credits > 0)) return;  // NaN too
    days[dayKey(moment, calendar)] += credits;
}

void DailySpendLedger::subtract(double credits, Clock::time_point moment, const DayCalendar& calendar) {
    if (!(credits > 0)) return;
    const auto it = days.find(dayKey(moment, calendar));
    if (it == days.end()) return;
    const double left = it->second - credits;
    // A NaN read from an old file stays as it was read; every other value is floored at 0.
    if (left > 0 || std::isnan(left))
        it->second = left;
    else
        days.erase(it);
}

void DailySpendLedger::removeDays(Clock::time_point before, const DayCalendar& calendar) {
    const std::string cutoff = dayKey(before, calendar);
    days.erase(days.begin(), days.lower_bound(cutoff));
}

std::optional<std::string> DailySpendLedger::jsonText() const {
    JSONValue::Object members;
    for (const auto& [key, credits] : days) members.emplace(key, JSONValue(credits));
    try {
        return JSONValue::object({{"days", JSONValue(std::move(members))}}).encodedData();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<DailySpendLedger> DailySpendLedger::fromJsonText(const std::string& text) {
    JSONValue root;
    try {
        root = JSONValue::decode(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const JSONValue* daysValue = root["days"];
    const JSONValue::Object* members = daysValue ? daysValue->objectValue() : nullptr;
    if (!members) return std::nullopt;
    DailySpendLedger ledger;
    for (const auto& [key, value] : *members) {
        const std::optional<double> credits = value.doubleValue();
        if (!credits) return std::nullopt;
        ledger.days.emplace(key, *credits);
    }
    return ledger;
}

}  // namespace tavlen
