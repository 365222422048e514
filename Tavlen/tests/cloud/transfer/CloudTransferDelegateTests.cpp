/*
 * Feeds byte counts to a transfer delegate and checks the fractions its callback receives. A table
 * covers single sequences of counts, and further cases cover a full run, several threads, closing
 * and a missing callback. The callback writes into a recorder that must outlive the delegate, so
 * each case declares the recorder first.
 */
#include "Tavlen/cloud/transfer/CloudTransferDelegate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using tavlen::CloudTransferDelegate;

struct Recorded {
    // Guards the values while threads report. The cases read them without it, after the threads
    // have been joined.
    std::mutex lock;
    std::vector<double> values;
    CloudTransferDelegate::Progress callback() {
        // Captures this, so the recorder must stay where it is while the delegate can call back.
        return [this](double f) {
            std::lock_guard guard(lock);
            values.push_back(f);
        };
    }
};

struct StepCase {
    const char* name;
    std::int64_t expected;
    std::vector<std::int64_t> counts;
    std::vector<double> reported;
};

// Makes GoogleTest print the case's name instead of the bytes of the struct.
void PrintTo(const StepCase& c, std::ostream* out) { *out << c.name; }

class ProgressSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(ProgressSteps, AreWholePercentsRisingOnly) {
    const StepCase& c = GetParam();
    Recorded seen;
    CloudTransferDelegate delegate(seen.callback());
    for (std::int64_t done : c.counts) delegate.report(done, c.expected);
    ASSERT_EQ(seen.values.size(), c.reported.size()) << c.name;
    for (std::size_t i = 0; i < c.reported.size(); ++i) EXPECT_DOUBLE_EQ(seen.values[i], c.reported[i]) << c.name << " #" << i;
    // finished() reports 1.0 even where no step came before it or the last step was 1.0 already.
    delegate.finished();
    ASSERT_FALSE(seen.values.empty());
    EXPECT_DOUBLE_EQ(seen.values.back(), 1.0) << "the final 1.0 comes once more";
}

// Steps are whole percents rounded down: of 1000 bytes, 5 give 0.0, 250 give 0.25, and 251 are
// still at 25 and report nothing. With 200 expected, the counts 20 and 60 (10 and 30 percent) stay
// silent after 0.5, and 120 gives 0.6.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgressSteps,
    ::testing::Values(
        StepCase{"thousand_bytes", 1000, {5, 250, 251, 1000}, {0.0, 0.25, 1.0}},
        StepCase{"no_expected_size", 0, {5, 500, 5000}, {}},
        StepCase{"negative_expected", -1, {1, 2}, {}},
        StepCase{"past_the_expected", 100, {150}, {1.0}},
        StepCase{"falling_count_after_restart", 200, {100, 20, 60, 120}, {0.5, 0.6}},
        StepCase{"same_count_twice", 300, {3, 3, 3}, {0.01}},
        StepCase{"eight_gibibytes", std::int64_t(8) << 30, {(std::int64_t(8) << 30) / 3, std::int64_t(8) << 30}, {0.33, 1.0}},
        StepCase{"past_two_to_the_56", std::int64_t(1) << 60, {std::int64_t(1) << 59}, {0.5}}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST(ProgressSteps, AByteAtATimeGivesEveryPercentOnce) {
    Recorded seen;
    CloudTransferDelegate delegate(seen.callback());
    for (std::int64_t done = 0; done <= 1000; ++done) delegate.report(done, 1000);
    // 1001 counts make 101 steps, 0 to 100 inclusive.
    ASSERT_EQ(seen.values.size(), 101u);
    for (std::size_t i = 0; i < seen.values.size(); ++i) EXPECT_DOUBLE_EQ(seen.values[i], static_cast<double>(i) / 100.0);
    EXPECT_EQ(delegate.lastStep(), 100);
}

// Counts from several threads at once still reach the callback in rising order, each step once.
TEST(ProgressSteps, StayMonotonicAcrossThreads) {
    Recorded seen;
    CloudTransferDelegate delegate(seen.callback());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&delegate, t] {
            // The threads share out the counts 0 to 100'000 without overlap. Thread 0 hits 100'000
            // exactly, so 1.0 must come.
            for (std::int64_t done = t; done <= 100'000; done += 4) delegate.report(done, 100'000);
        });
    for (std::thread& thread : threads) thread.join();
    ASSERT_FALSE(seen.values.empty());
    for (std::size_t i = 1; i < seen.values.size(); ++i) EXPECT_LT(seen.values[i - 1], seen.values[i]);
    EXPECT_LE(seen.values.size(), 101u);
    EXPECT_DOUBLE_EQ(seen.values.back(), 1.0);
}

// A count the client hands over after the transfer returned reaches nobody.
TEST(ProgressSteps, NoneAfterClose) {
    Recorded seen;
    CloudTransferDelegate delegate(seen.callback());
    delegate.report(10, 100);
    delegate.close();
    delegate.report(90, 100);
    EXPECT_EQ(seen.values, std::vector<double>{0.1});
}

TEST(ProgressSteps, WithoutACallbackNothingBreaks) {
    CloudTransferDelegate delegate(nullptr);
    delegate.report(10, 100);
    delegate.finished();
    // finished() does not move the last step.
    EXPECT_EQ(delegate.lastStep(), 10);
}

}  // namespace
