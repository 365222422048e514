/*
 * Checks how a daily spend limit and a per-day ledger are loaded, changed and saved through a
 * settings store. Test data is planted directly in the in-memory settings, so that the write
 * counter sees only what the store under test does. The tests then compare three things: what the
 * store answers, what the settings hold afterwards, and how many writes and signals it took. Times
 * are fixed instants read as Berlin days, because the ledger is keyed by local date.
 */
#include "Tavlen/cloud/budget/PellamSpendStore.h"

#include "Tavlen/tests/cloud/budget/BerlinTime.h"
#include "model/timeline/SettingsStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavlen {
namespace {

using LedgerDays = std::map<std::string, double>;

// The settings in memory, counting what the store writes.
class CountingSettings final : public SettingsStore {
public:
    // Reads are forwarded without counting, so a test can inspect the settings and leave the count
    // alone.
    std::optional<bool> boolValue(const std::string& key) const override { return kept.boolValue(key); }
    std::optional<double> doubleValue(const std::string& key) const override { return kept.doubleValue(key); }
    std::optional<int> intValue(const std::string& key) const override { return kept.intValue(key); }
    std::optional<std::string> stringValue(const std::string& key) const override { return kept.stringValue(key); }
    std::optional<std::vector<std::string>> stringListValue(const std::string& key) const override {
        return kept.stringListValue(key);
    }
    // The comma expression counts the call before forwarding it. A write of an unchanged value
    // therefore counts too, which is how the tests notice a needless save.
    void setBool(const std::string& key, bool value) override { ++writes, kept.setBool(key, value); }
    void setDouble(const std::string& key, double value) override { ++writes, kept.setDouble(key, value); }
    void setInt(const std::string& key, int value) override { ++writes, kept.setInt(key, value); }
    void setString(const std::string& key, const std::string& value) override { ++writes, kept.setString(key, value); }
    void remove(const std::string& key) override { ++writes, kept.remove(key); }
    void setStringList(const std::string& key, const std::vector<std::string>& value) override {
        ++writes, kept.setStringList(key, value);
    }

    // Public so that tests can plant and inspect values behind the counter's back; setting through
    // the outer object would raise `writes`.
    InMemorySettingsStore kept;
    int writes = 0;
};

class SpendStoreTest : public testing::BerlinTime {
protected:
    // Counts the store's announcements from here on.
    void watch(PellamSpendStore& store) {
        // The lambdas capture the fixture, which outlives the stores that the test bodies create
        // as locals. Signals sent before this call are not counted.
        QObject::connect(&store, &PellamSpendStore::dailyLimitChanged, [this](double) { ++limitSignals; });
        QObject::connect(&store, &PellamSpendStore::ledgerChanged, [this] { ++ledgerSignals; });
    }
    // Decodes what the settings hold rather than what the store remembers, so a change that stayed
    // in memory shows up as a difference. Absent text gives nullopt.
    std::optional<DailySpendLedger> savedLedger() const {
        const auto text = settings.stringValue(PellamSpendStore::ledgerKey);
        return text ? DailySpendLedger::fromJsonText(*text) : std::nullopt;
    }

    CountingSettings settings;
    int limitSignals = 0, ledgerSignals = 0;
    const Clock::time_point march10 = at(1773140400);  // 10 March 2026, noon in Berlin
};

TEST_F(SpendStoreTest, LoadingNormalisesTheStoredLimitWithoutWritingItBack) {
    struct Case {
        const char* what;
        std::optional<double> stored;
        double limit;
    };
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // Halves round away from zero (2.5 becomes 3), then the range 0 to 1,000,000 applies. An
    // infinite value falls back to the default of 1000 and is not capped at the maximum.
    const Case cases[] = {{"none", std::nullopt, 1000}, {"2.5", 2.5, 3},           {"-4", -4, 0},
                          {"5,000,000", 5e6, 1e6},     {"infinite", inf, 1000},   {"not a number", nan, 1000},
                          {"-0.4", -0.4, 0},           {"999999.5", 999999.5, 1e6}, {"250", 250, 250}};
    for (const Case& c : cases) {
        CountingSettings s;
        if (c.stored) s.kept.setDouble(PellamSpendStore::dailyLimitKey, *c.stored);
        const PellamSpendStore store(s);
        EXPECT_EQ(store.dailyLimit(), c.limit) << c.what;
        EXPECT_EQ(s.writes, 0) << c.what;
    }
    CountingSettings text;
    text.kept.setString(PellamSpendStore::dailyLimitKey, "500");
    // The temporary store lives until the end of this statement. The next line then shows that the
    // unusable text survived both loading and destruction.
    EXPECT_EQ(PellamSpendStore(text).dailyLimit(), 1000) << "a text is not a number";
    EXPECT_EQ(text.kept.stringValue(PellamSpendStore::dailyLimitKey), "500");
}

TEST_F(SpendStoreTest, SetDailyLimitRoundsCapsAndStoresOnlyAChange) {
    struct Case {
        double given, limit;
    };
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {{7.5, 8},     {2.5, 3},   {-2.5, 0},   {0.49, 0},   {-3, 0},  {2e6, 1e6},
                          {999999.5, 1e6}, {nan, 1000}, {inf, 1000}, {-inf, 1000}, {42, 42}, {-0.0, 0}};
    for (const Case& c : cases) {
        CountingSettings s;
        // No case normalises to 77, so every row is a real change and must cause exactly one write
        // and one signal.
        s.kept.setDouble(PellamSpendStore::dailyLimitKey, 77);
        PellamSpendStore store(s);
        int announced = 0;
        QObject::connect(&store, &PellamSpendStore::dailyLimitChanged, [&](double limit) {
            ++announced;
            EXPECT_EQ(limit, c.limit);
        });
        // The return value is the limit being replaced, not the one now in force.
        EXPECT_EQ(store.setDailyLimit(c.given), 77) << c.given << ": the limit that held before";
        EXPECT_EQ(store.dailyLimit(), c.limit) << c.given;
        EXPECT_EQ(s.kept.doubleValue(PellamSpendStore::dailyLimitKey), c.limit) << c.given;
        // -0.0 compares equal to 0, so the equality above would let a negative zero through; only
        // the sign bit tells them apart.
        EXPECT_FALSE(std::signbit(*s.kept.doubleValue(PellamSpendStore::dailyLimitKey))) << c.given;
        EXPECT_EQ(announced, 1) << c.given;
        EXPECT_EQ(s.writes, 1) << c.given;
    }
    // The current value, or one that normalises to it: nothing written, nobody told.
    PellamSpendStore store(settings);
    watch(store);
    // Nothing is stored in these settings, so the limit is the default of 1000. 999.6 rounds to it
    // and NaN falls back to it, which makes all three calls no change.
    EXPECT_EQ(store.setDailyLimit(1000), 1000);
    EXPECT_EQ(store.setDailyLimit(999.6), 1000);
    EXPECT_EQ(store.setDailyLimit(nan), 1000);
    EXPECT_EQ(limitSignals, 0);
    EXPECT_EQ(settings.writes, 0);
}

TEST_F(SpendStoreTest, ALedgerThatDoesNotDecodeReadsAsEmptyUntilTheFirstSave) {
    // Text that is not JSON, an object without days, an amount given as text, and an array where
    // the days should be an object.
    for (const char* data : {"not json", "{}", "{\"days\":{\"2026-03-10\":\"5\"}}", "{\"days\":[]}"}) {
        CountingSettings s;
        s.kept.setString(PellamSpendStore::ledgerKey, data);
        PellamSpendStore store(s);
        EXPECT_TRUE(store.ledger().days.empty()) << data;
        EXPECT_EQ(s.kept.stringValue(PellamSpendStore::ledgerKey), data) << "left as it is: " << data;
        // The first real save replaces the unreadable text as a whole: afterwards only the new day
        // is there.
        store.record(4, march10);
        EXPECT_EQ(DailySpendLedger::fromJsonText(*s.kept.stringValue(PellamSpendStore::ledgerKey))->days,
                  (LedgerDays{{"2026-03-10", 4.0}}))
            << data;
    }
    CountingSettings kind;
    kind.kept.setDouble(PellamSpendStore::ledgerKey, 3);
    EXPECT_TRUE(PellamSpendStore(kind).ledger().days.empty()) << "a number is not ledger data";

    settings.kept.setString(PellamSpendStore::ledgerKey, "{\"days\":{\"2026-03-10\":995}}");
    EXPECT_EQ(PellamSpendStore(settings).spent(march10), 995);
}

// 995 spent of 1000: 5.0004 brings it to 1000.0004, within the 0.0005 tolerance; 5.001 does not.
TEST_F(SpendStoreTest, TheBudgetAllowsATolerance) {
    settings.kept.setString(PellamSpendStore::ledgerKey, "{\"days\":{\"2026-03-10\":995}}");
    PellamSpendStore store(settings);
    EXPECT_FALSE(store.overrun(5.0004, march10));
    // The edge itself still passes: 995 + 5.0005 is 1000.0005, exactly limit plus tolerance.
    EXPECT_FALSE(store.overrun(5.0005, march10));
    // The overrun carries the amount already spent, the amount asked for and the limit, in that
    // order.
    EXPECT_EQ(store.overrun(5.001, march10), (PellamBudgetOverrun{995, 5.001, 1000}));
    EXPECT_FALSE(store.overrun(900, march10 + std::chrono::hours(24))) << "the next day has its own budget";

    // A limit of 0 means no spending, not unlimited spending. Only the tolerance remains, so
    // 0.0005 passes and 0.0006 is refused.
    store.setDailyLimit(0);
    EXPECT_FALSE(store.overrun(0, march10 + std::chrono::hours(24)));
    EXPECT_FALSE(store.overrun(0.0005, march10 + std::chrono::hours(24)));
    EXPECT_EQ(store.overrun(0.0006, march10 + std::chrono::hours(24)), (PellamBudgetOverrun{0, 0.0006, 0}));
}

TEST_F(SpendStoreTest, RecordingCountsTheDayAndDropsDaysOlderThanForty) {
    settings.kept.setString(PellamSpendStore::ledgerKey,
                            "{\"days\":{\"2026-02-18\":1,\"2026-02-19\":2,\"2026-03-30\":3,\"2026-04-02\":4}}");
    PellamSpendStore store(settings);
    watch(store);
    const Clock::time_point march31 = at(1774951200);  // 31 March, noon in Berlin
    // Forty days before 31 March is 19 February, which is kept, while 18 February is dropped. 2
    // April lies ahead of the recorded day and stays. The second call, an hour later, falls on the
    // same date, so the two amounts add up to 5.
    store.record(2.5, march31);
    store.record(2.5, march31 + std::chrono::hours(1));
    const LedgerDays expected{{"2026-02-19", 2.0}, {"2026-03-30", 3.0}, {"2026-03-31", 5.0}, {"2026-04-02", 4.0}};
    EXPECT_EQ(store.ledger().days, expected);
    EXPECT_EQ(savedLedger()->days, expected);
    EXPECT_EQ(ledgerSignals, 2);

    // Nothing to add still drops old days, and saves only when something went.
    const int writes = settings.writes;
    // The earlier calls already dropped what was too old, and amounts of zero or less add nothing,
    // so neither a write nor a signal may follow.
    store.record(0, march31);
    store.record(-3, march31);
    EXPECT_EQ(settings.writes, writes);
    EXPECT_EQ(ledgerSignals, 2);
    // One day on, 19 February is 41 days old and goes. That alone is enough for a save and a
    // signal, though no amount is added.
    store.record(0, march31 + std::chrono::hours(24));  // 1 April: 20 February is the cut-off
    EXPECT_EQ(store.ledger().days, (LedgerDays{{"2026-03-30", 3.0}, {"2026-03-31", 5.0}, {"2026-04-02", 4.0}}));
    EXPECT_EQ(savedLedger(), store.ledger());
    EXPECT_EQ(ledgerSignals, 3);
}

TEST_F(SpendStoreTest, SavingAnEqualLedgerChangesNothingAndAnUnwritableOneStaysInMemory) {
    PellamSpendStore store(settings);
    watch(store);
    // An empty ledger equals what a store without saved data starts with, so the key is not even
    // created.
    store.saveLedger(DailySpendLedger{});
    EXPECT_EQ(ledgerSignals, 0);
    EXPECT_EQ(settings.writes, 0);

    DailySpendLedger unwritable;
    // JSON has no form for infinity, so this ledger cannot be turned into text.
    unwritable.days["2026-03-10"] = std::numeric_limits<double>::infinity();
    store.saveLedger(unwritable);
    // Listeners are told and `spent` answers from memory although nothing reached the settings;
    // the signal reports the change, not a successful write.
    EXPECT_EQ(ledgerSignals, 1);
    EXPECT_EQ(store.spent(march10), std::numeric_limits<double>::infinity());
    EXPECT_EQ(settings.writes, 0);
}

}  // namespace
}  // namespace tavlen
