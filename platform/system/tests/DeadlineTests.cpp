/*
 * Checks the deadline arithmetic on fixed times with exact results, then against the running
 * monotonic clock, where only a range can be expected.
 */
#include "platform/system/Deadline.h"

#include <gtest/gtest.h>

using namespace std::chrono;

TEST(Deadline, MovesOnAndCarriesWholeSeconds) {
    struct Case {
        timespec from;
        nanoseconds by;
        timespec want;
    };
    // Nanoseconds past 999,999,999 must carry: 5 s 900,000,000 ns plus 250 ms makes 1,150,000,000
    // ns, hence 6 s 150,000,000 ns.
    const Case cases[] = {
        {{5, 0}, nanoseconds(0), {5, 0}},
        {{5, 100}, milliseconds(200), {5, 200'000'100}},
        {{5, 999'999'999}, nanoseconds(1), {6, 0}},
        {{5, 800'000'000}, milliseconds(200), {6, 0}},
        {{5, 900'000'000}, milliseconds(250), {6, 150'000'000}},
        {{5, 999'999'999}, nanoseconds(2'999'999'999), {8, 999'999'998}},
        {{5, 500}, seconds(3), {8, 500}},
        {{5, 500}, nanoseconds(-7), {5, 500}},  // a deadline never lies before its start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from.tv_sec << "s " << c.from.tv_nsec << "ns + " << c.by.count() << "ns");
        const timespec got = platform::later(c.from, c.by);
        EXPECT_EQ(got.tv_sec, c.want.tv_sec);
        EXPECT_EQ(got.tv_nsec, c.want.tv_nsec);
    }
}

TEST(Deadline, AfterNowOnTheNamedClock) {
    // Reading the clock on both sides of the call brackets the deadline's start, so the bounds
    // hold however long the thread is paused.
    timespec before{}, after{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    const timespec d = platform::deadlineAfter(CLOCK_MONOTONIC, milliseconds(1500));
    clock_gettime(CLOCK_MONOTONIC, &after);
    auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    // Checked apart because ns() sums both fields and would hide a missed carry.
    EXPECT_LT(d.tv_nsec, 1'000'000'000);
    EXPECT_GE(ns(d), ns(before) + 1'500'000'000);
    EXPECT_LE(ns(d), ns(after) + 1'500'000'000);
}
