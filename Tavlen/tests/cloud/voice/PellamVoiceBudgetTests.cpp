// A voice-over run's credits on the daily ledger: one reservation for every batch to generate,
// and each hold ending once.
#include "Tavlen/cloud/voice/PellamVoiceBudget.h"

#include "Tavlen/tests/cloud/budget/BerlinTime.h"
#include "model/timeline/SettingsStore.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavlen {
namespace {

using LedgerDays = std::map<std::string, double>;

// Only the credits differ between these quotes, so a run's total can be read straight off the
// list: quotes({2, 3}) is a run of 5 credits.
std::vector<PellamQuote> quotes(std::initializer_list<double> credits) {
    std::vector<PellamQuote> list;
    for (double amount : credits) list.push_back(PellamQuote{amount, std::nullopt, {}, std::nullopt});
    return list;
}

// Each test gets its own settings and its own store on top of them. Tests act through a budget or
// the store and then read the ledger with days(), which compares memory with the saved text at
// each look.
class VoiceBudgetTest : public testing::BerlinTime {
protected:
    void SetUp() override {
        // The base class goes first because the day keys below are worked out with
        // DayCalendar::current().
        testing::BerlinTime::SetUp();
        now = Clock::now();
        yesterday = *DayCalendar::current().movingDays(now, -1);
        today = DailySpendLedger::dayKey(now, DayCalendar::current());
        yesterdayKey = DailySpendLedger::dayKey(yesterday, DayCalendar::current());
        // Without a context object the lambda runs inside the emitting call, so the count is up to
        // date as soon as a store call returns.
        QObject::connect(&store, &PellamSpendStore::ledgerChanged, [this] { ++changes; });
    }
    // What the settings hold, which must always be what the store holds.
    LedgerDays saved() const {
        // A missing key and text that does not parse both read as an empty ledger. Damaged text
        // therefore shows up in days() as a difference whenever the store holds any credits.
        return DailySpendLedger::fromJsonText(settings.stringValue(PellamSpendStore::ledgerKey).value_or("{}"))
            .value_or(DailySpendLedger{})
            .days;
    }
    // Returns a copy. In days()[today] a missing day is added to that copy as 0, and the store is
    // left as it was.
    LedgerDays days() const {
        EXPECT_EQ(saved(), store.ledger().days) << "memory and settings agree";
        return store.ledger().days;
    }

    InMemorySettingsStore settings;
    // Declared after settings because it is built from them: members are made in this order and
    // destroyed in reverse.
    PellamSpendStore store{settings};
    Clock::time_point now, yesterday;
    std::string today, yesterdayKey;
    // Tests set this back to 0 just before the step whose ledger changes they count.
    int changes = 0;
};

// The rows close in on the limit: 995 + 5 = 1000 is still reserved, 996 + 5 = 1001 is not. The
// negative quote would leave a sum of 2, well within the limit, so each quote has to be judged and
// not only the total. NaN needs the same care, since any ordering comparison with it is false.
TEST_F(VoiceBudgetTest, AReservationIsAllOrNothingAndCountedOnce) {
    const struct {
        const char* name;
        double spentBefore;
        std::vector<PellamQuote> quoted;
        bool reserved;
    } cases[] = {
        {"no quotes", 0, {}, false},
        {"fits with the tolerance", 995, quotes({2, 3}), true},
        {"one credit over", 996, quotes({2, 3}), false},
        {"a negative quote", 0, quotes({-1, 3}), false},
        {"a quote that is not a number", 0, quotes({2, std::numeric_limits<double>::quiet_NaN()}), false},
        {"an endless quote", 0, quotes({std::numeric_limits<double>::infinity()}), false},
        {"free batches", 0, quotes({0, 0}), true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The store is shared by the rows, so the credits of the row before would otherwise count
        // against this one.
        store.saveLedger(DailySpendLedger{});
        if (test.spentBefore > 0) store.record(test.spentBefore, now);
        const LedgerDays before = days();
        // Set after the row's own preparation, which may have changed the ledger too.
        changes = 0;
        const std::optional<PellamVoiceBudget> budget = PellamVoiceBudget::reserve(test.quoted, store);
        EXPECT_EQ(budget.has_value(), test.reserved);
        if (!budget) {
            EXPECT_EQ(days(), before) << "nothing is recorded";
            EXPECT_EQ(changes, 0);
            continue;
        }
        double total = 0;
        for (const PellamQuote& quote : test.quoted) total += quote.credits;
        // Free batches are held as well, but their total of 0 need not create an entry for today,
        // so no ledger figure is expected of them.
        if (total > 0) {
            EXPECT_DOUBLE_EQ(days()[today], test.spentBefore + total);
            EXPECT_EQ(changes, 1) << "one addition for the whole run";
        }
        // The loop below indexes held by quote position, so a wrong size has to stop the test
        // here.
        ASSERT_EQ(budget->held.size(), test.quoted.size());
        EXPECT_EQ(budget->quotes, test.quoted);
        EXPECT_EQ(budget->charged, 0);
        EXPECT_EQ(budget->uncertain, 0);
        for (std::size_t i = 0; i < test.quoted.size(); ++i) {
            ASSERT_TRUE(budget->held[i] && budget->held[i]->held);
            EXPECT_EQ(budget->held[i]->held->credits, test.quoted[i].credits);
            // Holds timed one by one could fall on both sides of midnight and later be given back
            // to different days.
            EXPECT_EQ(budget->held[i]->held->day, budget->held[0]->held->day) << "one moment for every hold";
            // The hold keeps the store's address, so the store has to outlive the budget.
            EXPECT_EQ(budget->held[i]->store, &store);
        }
    }
}

TEST_F(VoiceBudgetTest, SettlingTakesTheConfirmedCharge) {
    const struct {
        const char* name;
        double charge;
        double todayAfter;  // 10 were spent before; 2 and 3 reserved
        double charged;
    } cases[] = {
        {"the quoted credits", 3, 15, 3},
        {"within the tolerance", 3.00005, 15, 3.00005},
        {"less than quoted", 2.5, 14.5, 2.5},
        {"nothing", 0, 12, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        store.saveLedger(DailySpendLedger{{{today, 10}}});
        std::optional<PellamVoiceBudget> budget = PellamVoiceBudget::reserve(quotes({2, 3}), store);
        ASSERT_TRUE(budget);
        budget->settle(1, test.charge);
        EXPECT_DOUBLE_EQ(days()[today], test.todayAfter);
        EXPECT_FALSE(budget->held[1]);
        // The reported charge is kept exactly, even where the ledger ignores the difference, as
        // with 3.00005.
        EXPECT_EQ(budget->charged, test.charged);
        // Settled again: the hold is gone, the charge still counts.
        budget->settle(1, 1);
        EXPECT_DOUBLE_EQ(days()[today], test.todayAfter);
        // In the first row charged goes from 3 to 4 while the ledger stays at 15.
        EXPECT_EQ(budget->charged, test.charged + 1);
    }
}

// A finished batch's hold ends whatever charge the service reports: the run's end never gives
// its quote back. Below 0 reads as nothing charged; not a number keeps the quote spent.
TEST_F(VoiceBudgetTest, AFinishedBatchWithAnOddChargeIsCountedOnce) {
    // With -1 the 2 credits of batch 0 go back when it is settled and the 3 of batch 1 at the end,
    // leaving 0. With NaN or infinity only the 3 go back; the 2 stay spent and are counted as
    // uncertain.
    const struct {
        const char* name;
        double charge;
        double todayAfterEnd;  // 2 and 3 reserved; batch 0 settled, then the run ends
        double charged, uncertain;
    } cases[] = {
        {"a negative charge", -1.0, 0, 0, 0},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 2, 0, 2},
        {"infinite", std::numeric_limits<double>::infinity(), 2, 0, 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        store.saveLedger(DailySpendLedger{});
        std::optional<PellamVoiceBudget> budget = PellamVoiceBudget::reserve(quotes({2, 3}), store);
        ASSERT_TRUE(budget);
        budget->settle(0, test.charge);
        EXPECT_FALSE(budget->held[0]) << "the hold ended";
        budget->releaseAll();
        const LedgerDays after = days();
        // A day that drops to 0 may be gone from the ledger, so a missing key reads as 0.
        EXPECT_DOUBLE_EQ(after.count(today) ? after.at(today) : 0.0, test.todayAfterEnd);
        EXPECT_EQ(budget->charged, test.charged);
        EXPECT_EQ(budget->uncertain, test.uncertain);
    }
}

// The ledger runs 20, then 34 with the 14 reserved, 32 once batch 0 is released and 23 after the
// rest is given back: 20 plus the uncertain 3.
TEST_F(VoiceBudgetTest, ReleasedOnceUncertainKeptAndTheRestGivenBackAtTheEnd) {
    store.record(20, now);
    std::optional<PellamVoiceBudget> budget = PellamVoiceBudget::reserve(quotes({2, 3, 4, 5}), store);
    ASSERT_TRUE(budget);
    EXPECT_EQ(days(), (LedgerDays{{today, 34.0}}));

    budget->release(0);
    budget->release(0);
    EXPECT_EQ(days(), (LedgerDays{{today, 32.0}})) << "a second release gives nothing back";

    budget->markUncertain(1);
    budget->markUncertain(1);
    EXPECT_EQ(budget->uncertain, 3) << "counted once";
    EXPECT_FALSE(budget->held[1]);
    EXPECT_EQ(days(), (LedgerDays{{today, 32.0}})) << "the batch may have been charged";

    changes = 0;
    budget->releaseAll();
    EXPECT_EQ(days(), (LedgerDays{{today, 23.0}})) << "4 and 5 back; the uncertain 3 stay spent";
    EXPECT_EQ(changes, 1) << "one ledger change for all holds";
    for (const auto& hold : budget->held) EXPECT_FALSE(hold);
    EXPECT_EQ(budget->charged, 0);
    EXPECT_EQ(budget->uncertain, 3);

    changes = 0;
    const std::string before = settings.stringValue(PellamSpendStore::ledgerKey).value_or("");
    budget->releaseAll();
    budget->release(2);
    // This hold was given back by releaseAll, so its 5 credits must not turn up as uncertain now.
    budget->markUncertain(3);
    EXPECT_EQ(changes, 0) << "emptied positions write nothing";
    EXPECT_EQ(settings.stringValue(PellamSpendStore::ledgerKey).value_or(""), before);
    EXPECT_EQ(budget->uncertain, 3);
}

TEST_F(VoiceBudgetTest, ReleasingAllFloorsAtZeroAndCountsOnTheReservationsDay) {
    // Reserved before local midnight, released after it: the earlier day gives the credits back.
    store.record(7, yesterday);
    store.record(1, now);
    // Put together by hand because reserve() gives all its holds one moment and could not produce
    // two days.
    PellamVoiceBudget budget;
    budget.quotes = quotes({5, 4});
    budget.held.emplace_back(PellamHeldCredits(PellamReservation{5, yesterday}, store));
    budget.held.emplace_back(PellamHeldCredits(PellamReservation{4, now}, store));
    changes = 0;
    // Yesterday goes from 7 to 2. Today would go from 1 to -3, and the missing 3 are not taken
    // from another day.
    budget.releaseAll();
    EXPECT_EQ(days(), (LedgerDays{{yesterdayKey, 2.0}})) << "today's 1 is floored at 0 and its day removed";
    EXPECT_EQ(changes, 1);

    // A hold on a day the ledger no longer has, and one of 0 credits, change nothing.
    PellamVoiceBudget stale;
    stale.quotes = quotes({3, 0});
    // Giving back to a day without an entry must not create one, with a negative figure or with 0.
    stale.held.emplace_back(PellamHeldCredits(PellamReservation{3, *DayCalendar::current().movingDays(now, -3)}, store));
    stale.held.emplace_back(PellamHeldCredits(PellamReservation{0, yesterday}, store));
    changes = 0;
    stale.releaseAll();
    EXPECT_EQ(days(), (LedgerDays{{yesterdayKey, 2.0}}));
    EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace tavlen
