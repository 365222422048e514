/*
 * Keeps the credits spent per calendar day, along with holds for runs whose final charge is still
 * open. settlePending() swaps a held amount for the real charge, releaseUnsent() gives back holds
 * that never went out, and the settled marks keep a run from being booked twice. Day keys sort as
 * text in date order, which the pruning relies on. jsonText() and fromJsonText() carry days, marks
 * and holds to text and back. Nothing here locks, so callers must not change one ledger from two
 * threads at once.
 */
#include "Tavlen/cloud/budget/DailySpendLedger.h"

#include "mcp-kit/JSONValue.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <iterator>

namespace tavlen {

using mcpkit::JSONValue;

std::string DailySpendLedger::dayKey(Clock::time_point moment, const DayCalendar& calendar) {
    // When the calendar gives no day, a default Day supplies the key, so such moments share one
    // entry.
    const DayCalendar::Day d = calendar.day(moment).value_or(DayCalendar::Day{});
    // Room for three integers of 11 characters, two dashes and the terminator, 36 bytes at most.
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
    // Zero, negative and NaN amounts change nothing, as in add().
    if (!(credits > 0)) return;
    const auto it = days.find(dayKey(moment, calendar));
    if (it == days.end()) return;
    // With 5 on the day, taking 2 leaves 3, while taking 5 or 8 removes the entry, and spent()
    // then gives 0.
    const double left = it->second - credits;
    // A NaN read from an old file stays as it was read; every other value is floored at 0.
    if (left > 0 || std::isnan(left))
        it->second = left;
    else
        days.erase(it);
}

void DailySpendLedger::removeDays(Clock::time_point before, const DayCalendar& calendar) {
    const std::string cutoff = dayKey(before, calendar);
    // Only days earlier than the cutoff go; the day of `before` itself is kept.
    days.erase(days.begin(), days.lower_bound(cutoff));
    // Marks are keyed by run or other name, so their age is read from the stored day and the whole
    // map is walked.
    for (auto it = settled.begin(); it != settled.end();)
        it = it->second < cutoff ? settled.erase(it) : std::next(it);
    // A hold goes together with its day; a later settlePending() for it finds nothing and changes
    // nothing.
    for (auto it = pending.begin(); it != pending.end();)
        it = dayKey(it->second.day, calendar) < cutoff ? pending.erase(it) : std::next(it);
}

// Books the real charge in place of the held amount, on the hold's own day even if the answer
// comes after midnight. A day at 25 with a hold of 10 and a charge of 7 ends at 22.
void DailySpendLedger::settlePending(const std::string& key, double charged, const DayCalendar& calendar) {
    const auto it = pending.find(key);
    if (it == pending.end() || it->second.settled) return;
    PendingHold& hold = it->second;
    const std::string mark = "run " + key;
    // A mark that already exists means the day has been corrected for this run, so only the hold
    // is brought up to date.
    if (!hasSettled(mark)) {
        // Subtracting first matters because of the floor at 0: a day at 3 with a hold of 10 and a
        // charge of 7 ends at 7, while adding first would end at 0.
        subtract(hold.credits, hold.day, calendar);
        add(charged, hold.day, calendar);
        markSettled(mark, hold.day, calendar);
    }
    // The hold stays in the map with the real charge, and its flag makes a repeated call return
    // early.
    hold.credits = charged;
    hold.settled = true;
}

std::size_t DailySpendLedger::releaseUnsent(const DayCalendar& calendar) {
    std::size_t released = 0;
    for (auto it = pending.begin(); it != pending.end();) {
        const PendingHold& hold = it->second;
        // A hold is given back only if it was not sent, not settled and has no job id; any one of
        // these signs keeps its amount counted.
        if (hold.sent || hold.settled || !hold.jobID.empty()) {
            ++it;
            continue;
        }
        // Must come before the erase, which destroys the entry that hold refers to.
        subtract(hold.credits, hold.day, calendar);
        it = pending.erase(it);
        ++released;
    }
    return released;
}

void DailySpendLedger::markSettled(const std::string& key, Clock::time_point moment, const DayCalendar& calendar) {
    // Marking the same key again replaces its day, which also changes when removeDays() drops it.
    settled[key] = dayKey(moment, calendar);
}

// Writes days even when empty, because fromJsonText() refuses text without them; marks and holds
// appear only when there are some. An encoder failure gives no text at all.
std::optional<std::string> DailySpendLedger::jsonText() const {
    JSONValue::Object members;
    for (const auto& [key, credits] : days) members.emplace(key, JSONValue(credits));
    JSONValue::Object root{{"days", JSONValue(std::move(members))}};
    if (!settled.empty()) {
        JSONValue::Object marks;
        for (const auto& [key, day] : settled) marks.emplace(key, JSONValue(day));
        root.emplace("settled", JSONValue(std::move(marks)));
    }
    if (!pending.empty()) {
        JSONValue::Object holds;
        for (const auto& [key, hold] : pending) {
            // The moment is stored as seconds since the clock's epoch, not as a day key, so the
            // day can be worked out again with the calendar in use.
            const double seconds = std::chrono::duration<double>(hold.day.time_since_epoch()).count();
            JSONValue::Object members{{"credits", JSONValue(hold.credits)},
                                      {"day", JSONValue(seconds)},
                                      {"job_id", JSONValue(hold.jobID)},
                                      {"holder", JSONValue(hold.holder)},
                                      {"settled", JSONValue(hold.settled)},
                                      {"sent", JSONValue(hold.sent)}};
            if (hold.failed) members.emplace("failed", JSONValue(true));
            if (!hold.file.empty()) members.emplace("file", JSONValue(hold.file));
            if (!hold.saved.empty()) members.emplace("saved", JSONValue(hold.saved));
            if (!hold.kind.empty()) members.emplace("kind", JSONValue(hold.kind));
            if (!hold.title.empty()) members.emplace("title", JSONValue(hold.title));
            holds.emplace(key, JSONValue(std::move(members)));
        }
        root.emplace("pending", JSONValue(std::move(holds)));
    }
    try {
        return JSONValue(std::move(root)).encodedData();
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
    // Without a "days" object the whole text is refused, so the caller can tell it from an empty
    // ledger.
    if (!members) return std::nullopt;
    DailySpendLedger ledger;
    for (const auto& [key, value] : *members) {
        const std::optional<double> credits = value.doubleValue();
        // One day that is no number refuses everything; skipping it would make the spending look
        // lower than it was.
        if (!credits) return std::nullopt;
        ledger.days.emplace(key, *credits);
    }
    // Lenient: a mark or hold that cannot be read is dropped, never the days with it.
    if (const JSONValue* marks = root["settled"]; marks && marks->objectValue())
        for (const auto& [key, value] : *marks->objectValue())
            if (const std::string* day = value.stringValue(); day && day->size() == 10) ledger.settled.emplace(key, *day);
    if (const JSONValue* holds = root["pending"]; holds && holds->objectValue())
        for (const auto& [key, value] : *holds->objectValue()) {
            const JSONValue* creditsValue = value["credits"];
            const JSONValue* dayValue = value["day"];
            // A missing or wrongly typed amount becomes -1 and a missing moment NaN, so the range
            // check below rejects both.
            const double credits = creditsValue ? creditsValue->doubleValue().value_or(-1) : -1;
            const double seconds = dayValue ? dayValue->doubleValue().value_or(std::nan("")) : std::nan("");
            const std::string* job = value.stringMember("job_id");
            const std::string* holder = value.stringMember("holder");
            const std::string* file = value.stringMember("file");
            const std::string* saved = value.stringMember("saved");
            // Bounded: a finite amount of at least 0, a moment within three thousand years.
            if (!(credits >= 0) || !std::isfinite(credits) || !(std::fabs(seconds) < 1e11) || key.size() > 512 ||
                (job && job->size() > 512) || (holder && holder->size() > 512))
                continue;
            // A path that cannot be one of ours (too long, not absolute) is dropped, not the hold.
            const auto path = [](const std::string* text) {
                return text && text->size() <= 4096 && text->starts_with('/') ? *text : std::string();
            };
            PendingHold hold;
            hold.credits = credits;
            hold.day = Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
            if (job) hold.jobID = *job;
            if (holder) hold.holder = *holder;
            hold.file = path(file);
            hold.saved = path(saved);
            // A kind or title that is too long or no text is passed over, and the hold is kept
            // without it.
            for (auto [member, into] : {std::pair{"kind", &hold.kind}, std::pair{"title", &hold.title}})
                if (const std::string* text = value.stringMember(member); text && text->size() <= 512) *into = *text;
            if (const JSONValue* settledValue = value["settled"]) hold.settled = settledValue->boolValue().value_or(false);
            // A "sent" value that is present but not a boolean counts as sent, so releaseUnsent()
            // does not give back credits that may have been used. The other two flags fall back to
            // false.
            if (const JSONValue* sentValue = value["sent"]) hold.sent = sentValue->boolValue().value_or(true);
            if (const JSONValue* failedValue = value["failed"]) hold.failed = failedValue->boolValue().value_or(false);
            ledger.pending.emplace(key, std::move(hold));
        }
    return ledger;
}

}  // namespace tavlen
