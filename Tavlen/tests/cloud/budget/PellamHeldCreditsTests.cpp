#include "Tavlen/cloud/budget/PellamHeldCredits.h"

#include "Tavlen/tests/cloud/budget/BerlinTime.h"
#include "model/timeline/SettingsStore.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavlen {
namespace {

using LedgerDays = std::map<std::string, double>;

// Holds are settled and released at the clock's now; the reservations here are made now or
// "yesterday" (a moment in the previous local day), as a job that ran across midnight.
class HeldCreditsTest : public testing::BerlinTime {
protected:
    void SetUp() override {
        testing::BerlinTime::SetUp();
        now = Clock::now();
        yesterday = *DayCalendar::current().movingDays(now, -1);
        today = DailySpendLedger::dayKey(now, DayCalendar::current());
        yesterdayKey = DailySpendLedger::dayKey(yesterday, DayCalendar::current());
    }
    // What the job gate does: count the credits and hand back the reservation.
    PellamHeldCredits reserve(double credits, Clock::time_point at) {
        store.record(credits, at);
        return PellamHeldCredits(PellamReservation{credits, at}, store);
    }
    LedgerDays saved() const {
        return DailySpendLedger::fromJsonText(settings.stringValue(PellamSpendStore::ledgerKey).value_or("{}"))
            .value_or(DailySpendLedger{})
            .days;
    }

    InMemorySettingsStore settings;
    PellamSpendStore store{settings};
    Clock::time_point now, yesterday;
    std::string today, yesterdayKey;
};

TEST_F(HeldCreditsTest, AChargeWithinTheToleranceLeavesTheHoldAsItWas) {
    PellamHeldCredits hold = reserve(10, now);
    const PellamReservation before = *hold.held;
    hold.settle(10.00005);
    hold.settle(9.99991);
    EXPECT_EQ(hold.held, before);
    EXPECT_EQ(store.ledger().days, (LedgerDays{{today, 10.0}}));
}

TEST_F(HeldCreditsTest, AnotherChargeReplacesTheHeldCredits) {
    store.record(3, now);  // another job's credits on the same day stay counted
    PellamHeldCredits hold = reserve(10, now);
    hold.settle(9);
    ASSERT_TRUE(hold.held);
    EXPECT_EQ(hold.held->credits, 9);
    EXPECT_EQ(store.ledger().days, (LedgerDays{{today, 12.0}}));
    EXPECT_EQ(saved(), store.ledger().days);
    hold.release();
    EXPECT_FALSE(hold.held);
    EXPECT_EQ(store.ledger().days, (LedgerDays{{today, 3.0}})) << "the settled amount is what a release takes off";
}

TEST_F(HeldCreditsTest, SettledAt0TheHoldTakesItsCreditsOffAndAReleaseTouchesNothing) {
    store.record(5, yesterday);
    PellamHeldCredits hold = reserve(10, now);
    hold.settle(0);
    ASSERT_TRUE(hold.held);
    EXPECT_EQ(hold.held->credits, 0);
    EXPECT_EQ(store.ledger().days, (LedgerDays{{yesterdayKey, 5.0}}));
    hold.release();
    EXPECT_EQ(store.ledger().days, (LedgerDays{{yesterdayKey, 5.0}}));
}

// A job reserved before local midnight and ending after it: the earlier day gives its credits
// back; a different charge counts on the day it is confirmed.
TEST_F(HeldCreditsTest, AcrossMidnightTheReservationsDayGivesTheCreditsBack) {
    PellamHeldCredits settled = reserve(10, yesterday);
    settled.settle(7);
    EXPECT_EQ(store.ledger().days, (LedgerDays{{today, 7.0}}));
    EXPECT_NE(settled.held->day, yesterday);

    PellamHeldCredits released = reserve(4, yesterday);
    store.record(2, now);
    released.release();
    EXPECT_EQ(store.ledger().days, (LedgerDays{{today, 9.0}}));
    EXPECT_EQ(saved(), store.ledger().days);
}

TEST_F(HeldCreditsTest, ReleasingMoreThanTheDayHoldsRemovesTheDayAndAnEmptyHoldDoesNothing) {
    PellamHeldCredits hold = reserve(10, now);
    DailySpendLedger lowered = store.ledger();
    lowered.days[today] = 4;  // the day lost part of its credits meanwhile
    store.saveLedger(lowered);
    hold.release();
    EXPECT_TRUE(store.ledger().days.empty());
    EXPECT_EQ(settings.stringValue(PellamSpendStore::ledgerKey), "{\"days\":{}}");

    store.record(6, now);
    PellamHeldCredits empty(std::nullopt, store);
    empty.release();
    empty.settle(3);
    EXPECT_FALSE(empty.held);
    EXPECT_EQ(store.ledger().days, (LedgerDays{{today, 6.0}}));
}

// A charge that is no amount would take the hold off and count nothing in its place.
TEST_F(HeldCreditsTest, AChargeThatIsNotAnAmountChangesNothing) {
    PellamHeldCredits hold = reserve(10, now);
    const PellamReservation before = *hold.held;
    for (const double charged : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -2.0})
        hold.settle(charged);
    EXPECT_EQ(hold.held, before);
    EXPECT_EQ(store.ledger().days, (LedgerDays{{today, 10.0}}));
}

}  // namespace
}  // namespace tavlen
