#include "Tavlen/cloud/budget/DailySpendLedger.h"

#include "Tavlen/tests/cloud/budget/BerlinTime.h"
#include "platform/system/tests/JqJudge.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace tavlen {
namespace {

using Clock = DayCalendar::Clock;
using LedgerDays = std::map<std::string, double>;

// A calendar that gives fixed parts, or none, for every moment.
class FixedDayCalendar final : public DayCalendar {
public:
    explicit FixedDayCalendar(std::optional<Day> parts) : parts_(parts) {}
    std::optional<Day> day(Clock::time_point) const override { return parts_; }
    std::optional<Clock::time_point> movingDays(Clock::time_point, int) const override { return std::nullopt; }

private:
    std::optional<Day> parts_;
};

class LedgerDayKeys : public testing::BerlinTime {};

// Each moment's key is the day `date` names for it in Berlin: an hour on either side of local
// midnight, and the nights of the spring and autumn clock changes.
TEST_F(LedgerDayKeys, AreTheLocalDayThatDateNames) {
    const std::time_t moments[] = {
        1773097199, 1773097200,              // 23:59:59 and 00:00 CET, 9/10 March
        1774737000, 1774740600,              // 23:30 CET and 00:30 CET, 28/29 March
        1774745999, 1774746000,              // 01:59:59 CET and 03:00 CEST: the spring change
        1792879199, 1792879200,              // 23:59:59 and 00:00 CEST, 24/25 October
        1792888200, 1792891800,              // 02:30 CEST and 02:30 CET: the autumn hour twice
        1767265200, 1770289200,              // 1 January, 5 February: padded month and day
    };
    for (const std::time_t t : moments)
        EXPECT_EQ(DailySpendLedger::dayKey(at(t), DayCalendar::current()), judged(t)) << t;
    // An hour apart across midnight: two days; the same day: one key.
    EXPECT_NE(DailySpendLedger::dayKey(at(1773097200 - 1800), DayCalendar::current()),
              DailySpendLedger::dayKey(at(1773097200 + 1800), DayCalendar::current()));
    EXPECT_EQ(DailySpendLedger::dayKey(at(1773140400), DayCalendar::current()),
              DailySpendLedger::dayKey(at(1773140400 + 3600 * 11), DayCalendar::current()));
}

// Forty calendar days back keeps the wall-clock time across the spring change (not 40 × 24 h).
TEST_F(LedgerDayKeys, DaysAreMovedOnTheCalendar) {
    const std::time_t from = 1775383200;  // 5 April, 12:00 CEST
    const auto back = DayCalendar::current().movingDays(at(from), -40);
    ASSERT_TRUE(back);
    const std::time_t t = Clock::to_time_t(*back);
    EXPECT_EQ(judged(t, "+%F %T"), "2026-02-24 12:00:00");
}

TEST(LedgerDayKey, PadsEveryPartAndCountsAMissingOneAs0) {
    EXPECT_EQ(DailySpendLedger::dayKey(Clock::now(), FixedDayCalendar(DayCalendar::Day{999, 1, 2})), "0999-01-02");
    EXPECT_EQ(DailySpendLedger::dayKey(Clock::now(), FixedDayCalendar(DayCalendar::Day{12345, 11, 30})), "12345-11-30");
    EXPECT_EQ(DailySpendLedger::dayKey(Clock::now(), FixedDayCalendar(std::nullopt)), "0000-00-00");
}

class LedgerArithmetic : public testing::BerlinTime {
protected:
    const Clock::time_point day = at(1773140400);  // 10 March 2026, noon
    const std::string key = "2026-03-10";
    DailySpendLedger ledger;
};

TEST_F(LedgerArithmetic, AddsOnlyAmountsAbove0) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double nothing : {0.0, -1.0, -0.0, nan}) ledger.add(nothing, day, DayCalendar::current());
    EXPECT_TRUE(ledger.days.empty());
    ledger.add(2.5, day, DayCalendar::current());
    ledger.add(2.5, day, DayCalendar::current());
    EXPECT_EQ(ledger.days, (LedgerDays{{key, 5.0}}));
    EXPECT_EQ(ledger.spent(day + std::chrono::hours(11), DayCalendar::current()), 5.0) << "23:00 the same day";
    EXPECT_EQ(ledger.spent(day + std::chrono::hours(12), DayCalendar::current()), 0.0) << "the next day";
}

TEST_F(LedgerArithmetic, SubtractingFloorsAt0AndRemovesAnEmptiedDay) {
    struct Case {
        const char* what;
        std::optional<double> entry;
        double amount;
        std::optional<double> after;
    };
    const Case cases[] = {
        {"part of the day", 10, 4, 6},
        {"exactly the day", 10, 10, std::nullopt},
        {"more than the day", 10, 12, std::nullopt},
        {"a negative amount", 10, -3, 10},
        {"zero", 10, 0, 10},
        {"a day without an entry", std::nullopt, 3, std::nullopt},
    };
    for (const Case& c : cases) {
        DailySpendLedger l;
        l.days["2026-03-09"] = 1;  // another day is never touched
        if (c.entry) l.days[key] = *c.entry;
        l.subtract(c.amount, day, DayCalendar::current());
        EXPECT_EQ(l.days.count(key) ? std::optional(l.days.at(key)) : std::nullopt, c.after) << c.what;
        EXPECT_EQ(l.days.at("2026-03-09"), 1) << c.what;
    }
}

// Forty days before 10 March (a common year) is 29 January: it and every later day stay.
TEST_F(LedgerArithmetic, PruningKeepsTheCutOffDayAndLaterOnes) {
    ledger.days = {{"2025-12-31", 1}, {"2026-01-28", 2}, {"2026-01-29", 3}, {"2026-02-15", 4},
                   {"2026-03-10", 5}, {"2027-01-01", 6}};
    const auto cutoff = DayCalendar::current().movingDays(day, -40);
    ASSERT_TRUE(cutoff);
    ledger.removeDays(*cutoff, DayCalendar::current());
    EXPECT_EQ(ledger.days, (LedgerDays{{"2026-01-29", 3}, {"2026-02-15", 4}, {"2026-03-10", 5}, {"2027-01-01", 6}}));
}

// A pending hold settles once per key: the reservation off its day, the charge on it; seen
// again (a second launch, a copy of the hold) it moves nothing.
TEST_F(LedgerArithmetic, APendingHoldSettlesOnceOnItsOwnDay) {
    ledger.days = {{key, 10}};
    DailySpendLedger::PendingHold hold;
    hold.credits = 6;
    hold.day = day;
    hold.jobID = "job-1";
    hold.holder = "run-a";
    ledger.pending["k"] = hold;
    ledger.settlePending("k", 5, DayCalendar::current());
    EXPECT_EQ(ledger.days, (LedgerDays{{key, 9.0}}));
    ASSERT_TRUE(ledger.pending.count("k")) << "kept for a repeat of the key";
    EXPECT_TRUE(ledger.pending.at("k").settled);
    EXPECT_EQ(ledger.pending.at("k").credits, 5) << "at the charge now";
    ledger.settlePending("k", 5, DayCalendar::current());
    ledger.pending["k"] = hold;
    ledger.settlePending("k", 5, DayCalendar::current());
    EXPECT_EQ(ledger.days, (LedgerDays{{key, 9.0}})) << "marked: not a second time";
    ledger.settlePending("unknown", 5, DayCalendar::current());
    EXPECT_EQ(ledger.days, (LedgerDays{{key, 9.0}}));
}

// At launch the holds of work that never reached the service go, their credits off their own
// days; a hold that may have been sent, one whose job the service named and a settled one stay.
TEST_F(LedgerArithmetic, HoldsNeverSentAreGivenBackOnTheirDays) {
    const Clock::time_point dayBefore = day - std::chrono::hours(24);
    ledger.days = {{"2026-03-09", 4}, {key, 10}};
    const auto holdOf = [](double credits, Clock::time_point on, std::string job, bool sent, bool settled) {
        DailySpendLedger::PendingHold hold;
        hold.credits = credits;
        hold.day = on;
        hold.jobID = std::move(job);
        hold.sent = sent;
        hold.settled = settled;
        return hold;
    };
    ledger.pending["batch-2"] = holdOf(1, day, "", false, false);
    ledger.pending["batch-3"] = holdOf(1, day, "", false, false);
    ledger.pending["yesterday"] = holdOf(4, dayBefore, "", false, false);
    ledger.pending["posting"] = holdOf(2, day, "", true, false);
    ledger.pending["named"] = holdOf(3, day, "job-7", false, false);
    ledger.pending["settled"] = holdOf(0.5, day, "job-8", false, true);
    EXPECT_EQ(ledger.releaseUnsent(DayCalendar::current()), 3u);
    EXPECT_EQ(ledger.days, (LedgerDays{{key, 8.0}})) << "yesterday's hold off yesterday, emptied";
    std::vector<std::string> kept;
    for (const auto& [name, hold] : ledger.pending) kept.push_back(name);
    EXPECT_EQ(kept, (std::vector<std::string>{"named", "posting", "settled"}));
    EXPECT_EQ(ledger.releaseUnsent(DayCalendar::current()), 0u) << "nothing twice";
    EXPECT_EQ(ledger.days, (LedgerDays{{key, 8.0}}));
}

TEST(LedgerJson, ReadsBackWhatItWrote) {
    DailySpendLedger ledger;
    ledger.days = {{"2026-03-09", 12.5}, {"2026-03-10", 0.0001}, {"2026-03-11", 1e6}};
    const std::optional<std::string> text = ledger.jsonText();
    ASSERT_TRUE(text);
    EXPECT_EQ(DailySpendLedger::fromJsonText(*text), ledger);
    EXPECT_EQ(DailySpendLedger::fromJsonText(*DailySpendLedger{}.jsonText()), DailySpendLedger{});

    DailySpendLedger broken;
    broken.days["2026-03-09"] = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(broken.jsonText()) << "a value that JSON cannot hold is not written";
}

// jq, as another program that reads the saved form, finds the members where they belong.
TEST(LedgerJson, IsTheDaysObjectThatJqReads) {
    DailySpendLedger ledger;
    ledger.days = {{"2026-03-09", 12.5}, {"2026-03-10", 3}};
    const std::string text = *ledger.jsonText();
    ORVIK_REQUIRE_TOOL("jq");
    EXPECT_EQ(orviktest::jqOf(text, "[(keys), (.days | keys), .days[\"2026-03-09\"], .days[\"2026-03-10\"]]"),
              "[[\"days\"],[\"2026-03-09\",\"2026-03-10\"],12.5,3]");
}

// Qt takes the process locale from the environment; the saved numbers keep their full stop.
TEST(LedgerJson, IsWrittenWithoutTheLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    DailySpendLedger ledger;
    ledger.days = {{"2026-03-09", 12.5}};
    const std::optional<std::string> text = ledger.jsonText();
    const auto read = text ? DailySpendLedger::fromJsonText(*text) : std::nullopt;
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "{\"days\":{\"2026-03-09\":12.5}}");
    EXPECT_EQ(read, ledger);
    if (!german && std::getenv("CI")) FAIL() << "the de_DE.UTF-8 locale is not installed (locales-all)";
}

// The settlements and the pending holds travel in the same text as the days, so a ledger move
// and its mark are one write; a hold that cannot be read is dropped, never the days with it.
TEST(LedgerJson, KeepsSettlementsAndPendingHoldsBesideTheDays) {
    DailySpendLedger ledger;
    ledger.days = {{"2026-03-09", 12.5}};
    ledger.settled = {{"official acct key-1", "2026-03-09"}};
    DailySpendLedger::PendingHold& second = ledger.pending["key-2"];
    second.credits = 6;
    second.day = Clock::time_point(std::chrono::seconds(1773000000));
    second.jobID = "job-9";
    second.holder = "run-a";
    DailySpendLedger::PendingHold& third = ledger.pending["key-3"];
    third.credits = 2.5;
    third.day = Clock::time_point(std::chrono::seconds(1773000060));
    third.holder = "run-b";
    third.settled = true;
    third.failed = true;
    DailySpendLedger::PendingHold& fourth = ledger.pending["key-4"];
    fourth.credits = 1;
    fourth.day = Clock::time_point(std::chrono::seconds(1773000120));
    fourth.sent = false;
    const std::optional<std::string> text = ledger.jsonText();
    ASSERT_TRUE(text);
    EXPECT_EQ(DailySpendLedger::fromJsonText(*text), ledger);
    // A hold an earlier version wrote, without the mark, may have been sent: it is kept counted.
    const auto unmarked = DailySpendLedger::fromJsonText(R"({"days":{},"pending":{"k":{"credits":2,"day":1773000000}}})");
    ASSERT_TRUE(unmarked && unmarked->pending.count("k"));
    EXPECT_TRUE(unmarked->pending.at("k").sent);
    EXPECT_FALSE(unmarked->pending.at("k").failed) << "nor did its job fail";

    const auto lenient = DailySpendLedger::fromJsonText(
        R"({"days":{"2026-03-09":1},"settled":{"a":"2026-03-09","b":7},)"
        R"("pending":{"k":{"credits":-1,"day":1},"l":{"credits":2,"day":"x"},"m":{"credits":2,"day":1773000000}}})");
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->days, (LedgerDays{{"2026-03-09", 1.0}}));
    EXPECT_EQ(lenient->settled.size(), 1u);
    ASSERT_EQ(lenient->pending.size(), 1u);
    EXPECT_EQ(lenient->pending.begin()->first, "m");
}

TEST(LedgerJson, RefusesWhatIsNotADaysObjectOfNumbers) {
    const char* texts[] = {"", "not json", "[]", "{}", "{\"day\":{}}", "{\"days\":[]}", "{\"days\":null}",
                           "{\"days\":{\"2026-03-09\":\"3\"}}", "{\"days\":{\"2026-03-09\":true}}",
                           "{\"days\":{\"2026-03-09\":{}}}", "{\"days\":{}} x"};
    for (const char* text : texts) EXPECT_FALSE(DailySpendLedger::fromJsonText(text)) << text;
    // Any numbers are read as they are, and members beside "days" are ignored.
    const auto read = DailySpendLedger::fromJsonText("{\"days\":{\"x\":-2,\"2026-03-09\":0},\"v\":1}");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->days, (LedgerDays{{"2026-03-09", 0.0}, {"x", -2.0}}));
}

}  // namespace
}  // namespace tavlen
