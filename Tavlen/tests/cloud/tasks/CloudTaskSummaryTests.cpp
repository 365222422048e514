// The counts of a list of cloud tasks: which flags count where, which quotes are usable, and
// that the order of the tasks is part of the value.
#include "Tavlen/cloud/tasks/CloudTaskSummary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace tavlen {
namespace {

using Entry = CloudTaskSummary::Entry;

// Checks the summary of a task list by building entries by hand and comparing each total with a
// table row. The helpers nest: task() makes an entry with a random id, and the others take an
// entry by value and return it with one more flag, so queued(task(true, 3.0)) is a single entry.
// Each row then passes through expectCounts, which adds the relations that hold for all rows. A
// last test compares whole summaries for equality.
Entry task(bool active, std::optional<double> credits = std::nullopt) {
    Entry entry;
    entry.id = platform::Uuid::random();
    entry.active = active;
    entry.credits = credits;
    return entry;
}
Entry queued(Entry entry) {
    entry.queued = true;
    return entry;
}
Entry attention(Entry entry) {
    entry.attention = true;
    return entry;
}
Entry completed(Entry entry) {
    entry.completed = true;
    return entry;
}

// Rows fill this by position, so {2, 1, 0, 2, 0, 7, false} means 2 active, 1 queued, 0 needing
// attention, 2 quoted, 0 completed, 7 credits and no quote pending. The counts share one type, so
// swapping two of them would still compile and change what the rows say.
struct Counts {
    std::size_t active, queued, attention, quoted, completed;
    double credits;
    bool pending;
};

void expectCounts(const CloudTaskSummary& summary, const Counts& want, const char* what) {
    EXPECT_EQ(summary.activeCount, want.active) << what;
    EXPECT_EQ(summary.queuedCount, want.queued) << what;
    EXPECT_EQ(summary.attentionCount, want.attention) << what;
    EXPECT_EQ(summary.quotedCount, want.quoted) << what;
    EXPECT_EQ(summary.completedCount, want.completed) << what;
    // Exact comparison works because the sums in the table, such as 12.5 + 0.25 = 12.75, have no
    // rounding in binary.
    EXPECT_EQ(summary.estimatedCredits, want.credits) << what;
    // Minus 0 equals 0, so the comparison above would accept it; only the sign bit shows that a
    // quote of -0.0 has not leaked into the total.
    EXPECT_FALSE(std::signbit(summary.estimatedCredits)) << what;
    EXPECT_EQ(summary.hasPendingQuote, want.pending) << what;
    // What holds of every summary.
    EXPECT_LE(summary.queuedCount, summary.activeCount) << what;
    EXPECT_LE(summary.quotedCount, summary.activeCount) << what;
    EXPECT_EQ(summary.hasPendingQuote, summary.quotedCount < summary.activeCount) << what;
    if (summary.quotedCount == 0) {
        EXPECT_EQ(summary.estimatedCredits, 0) << what;
    }
    EXPECT_EQ(summary.inProgressCount(), summary.activeCount - summary.queuedCount) << what;
}

TEST(CloudTaskSummary, CountsEachFlagWhereItBelongs) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        Counts want;
    };
    // In the mix row only the first and last entries are active, and only the last has a quote: 2
    // active, 1 quoted, so a quote is pending. The completed task's 1.0 stays out and the credits
    // are 8.
    const Case cases[] = {
        {"no tasks", {}, {0, 0, 0, 0, 0, 0, false}},
        {"one active task without a quote", {task(true)}, {1, 0, 0, 0, 0, 0, true}},
        {"a quote of 0 counts as quoted", {task(true, 0.0)}, {1, 0, 0, 1, 0, 0, false}},
        {"a quote of minus 0 counts as quoted", {task(true, -0.0)}, {1, 0, 0, 1, 0, 0, false}},
        {"a negative quote is no quote", {task(true, -1.0)}, {1, 0, 0, 0, 0, 0, true}},
        {"an infinite quote is no quote", {task(true, inf)}, {1, 0, 0, 0, 0, 0, true}},
        {"a quote that is not a number is no quote", {task(true, nan)}, {1, 0, 0, 0, 0, 0, true}},
        {"quotes add up in order", {task(true, 12.5), task(true, 0.25), task(true)}, {3, 0, 0, 2, 0, 12.75, true}},
        {"queued and active", {queued(task(true, 3.0)), task(true, 4.0)}, {2, 1, 0, 2, 0, 7, false}},
        {"queued but not active counts nowhere", {queued(task(false, 3.0))}, {0, 0, 0, 0, 0, 0, false}},
        {"attention without activity: its quote is ignored", {attention(task(false, 9.0))}, {0, 0, 1, 0, 0, 0, false}},
        {"attention while active", {attention(task(true, 2.0))}, {1, 0, 1, 1, 0, 2, false}},
        {"only completed", {completed(task(false, 5.0))}, {0, 0, 0, 0, 1, 0, false}},
        {"a mix", {queued(task(true)), attention(task(false)), completed(task(false, 1.0)), task(true, 8.0)},
         {2, 1, 1, 1, 1, 8, true}},
    };
    for (const Case& c : cases) {
        const CloudTaskSummary summary(c.entries);
        expectCounts(summary, c.want, c.what);
        // The ids cover every entry, even one that counts nowhere. A wrong size must stop the test
        // here, because the loop below indexes both lists.
        ASSERT_EQ(summary.ids.size(), c.entries.size()) << c.what;
        for (std::size_t i = 0; i < c.entries.size(); ++i) EXPECT_EQ(summary.ids[i], c.entries[i].id) << c.what;
    }
}

TEST(CloudTaskSummary, OrderIsPartOfTheValue) {
    const Entry a = task(true, 1.0);
    const Entry b = attention(task(false));
    const CloudTaskSummary forward({a, b});
    const CloudTaskSummary backward({b, a});
    EXPECT_EQ(forward.activeCount, backward.activeCount);
    EXPECT_EQ(forward.attentionCount, backward.attentionCount);
    EXPECT_EQ(forward.estimatedCredits, backward.estimatedCredits);
    EXPECT_NE(forward, backward) << "the ids differ in order";
    // The ids were drawn once, when a and b were made, so a second summary of the same entries
    // carries equal ids.
    EXPECT_EQ(forward, CloudTaskSummary({a, b}));
    EXPECT_EQ(CloudTaskSummary(), CloudTaskSummary(std::vector<Entry>{}));
}

}  // namespace
}  // namespace tavlen
