// Functions of a library reached through the stand-ins of cmake/lazy_library_stubs.py: the
// library is loaded by the first call, every way of passing arguments arrives intact, first
// calls from many threads at once all land, and a library that cannot be found is named.
#include "platform/system/LazyLibrary.h"
#include "platform/system/tests/lazy/LazyProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

#ifdef ORVIK_LIBRARIES_LINKED_AT_START
#define SKIP_WITHOUT_STAND_INS() GTEST_SKIP() << "this processor links the libraries at start-up"
#else
#define SKIP_WITHOUT_STAND_INS() (void)0
#endif

const char* const kProbe = "liborvik_lazy_probe.so";

double expectedMix(int a, long b, int c, long d, int e, long f, const double (&x)[8], long g, double y) {
    double sum = a * 1.0 + b * 2.0 + c * 4.0 + d * 8.0 + e * 16.0 + f * 32.0;
    for (int i = 0; i < 8; ++i) sum += x[i] * (64 << i);
    return sum + g * 16384.0 + y * 32768;
}

// The last step of a process's end before the loader's own clean-up, armed by the case below:
// it lets a thread ask for a library not yet loaded and says by the exit status whether the
// thread got the function.
std::atomic<bool> endArmed{false}, endAsk{false}, endAnswered{false};
void lastStepOfTheEnd() {
    if (!endArmed) return;
    endAsk = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (!endAnswered && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (endAnswered) std::_Exit(3);
}
// Registered before any C++ start-up, so that it runs after every other exit step.
__attribute__((constructor(101))) void registerLastStepOfTheEnd() { std::atexit(lastStepOfTheEnd); }

// ctest runs each case in a process of its own, so this one sees the library before any call.
TEST(LazyLibrary, LoadsOnTheFirstCallAndFirstCallsFromManyThreadsAllLand) {
    SKIP_WITHOUT_STAND_INS();
    ASSERT_FALSE(platform::LazyLibrary::isLoaded(kProbe)) << "the probe was loaded before its first call";
    constexpr int kThreads = 16;
    std::atomic<int> ready{0};
    std::vector<double> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            results[t] = lazy_probe_sum(3, 1.0 * t, 2.0, 3.0);
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[t], 1.0 * t + 4.0 + 9.0) << "thread " << t;
    EXPECT_TRUE(platform::LazyLibrary::isLoaded(kProbe));
}

TEST(LazyLibrary, EveryWayOfPassingArgumentsArrivesIntact) {
    struct Case {
        int a;
        long b;
        int c;
        long d;
        int e;
        long f;
        double x[8];
        long g;
        double y;
    };
    const Case cases[] = {
        {1, 2, 3, 4, 5, 6, {0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5}, 9, 0.25},
        {-7, 1L << 40, 0, -(1L << 33), 11, 13, {-1, 0, 1e10, -2.75, 3, 1e-3, 8, -9}, -17, 1e6},
    };
    // The first call goes through the resolver, the second straight to the library.
    for (int round = 0; round < 2; ++round) {
        for (const Case& k : cases) {
            EXPECT_EQ(lazy_probe_mix(k.a, k.b, k.c, k.d, k.e, k.f, k.x[0], k.x[1], k.x[2], k.x[3], k.x[4], k.x[5], k.x[6],
                                     k.x[7], k.g, k.y),
                      expectedMix(k.a, k.b, k.c, k.d, k.e, k.f, k.x, k.g, k.y))
                << "round " << round << ", a = " << k.a;
        }
    }
    EXPECT_EQ(lazy_probe_sum(0), 0.0);
    EXPECT_EQ(lazy_probe_sum(9, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0), 45.0);
    const LazyProbeBig big = lazy_probe_big(-3);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(big.v[i], -3L * (i + 1));
}

// Set-up a library needs before anything calls it (OpenSSL's "no clean-up at exit") is said
// when it is loaded, not at start-up: once, before the first function is handed out, also when
// the set-up itself calls the library; a library already loaded is prepared at once.
TEST(LazyLibrary, APreparationRunsWhenItsLibraryIsFirstLoaded) {
    SKIP_WITHOUT_STAND_INS();
    ASSERT_FALSE(platform::LazyLibrary::isLoaded(kProbe)) << "the probe was loaded before its first call";
    int runs = 0;
    double inside = -1;
    platform::LazyLibrary::whenLoaded(kProbe, [&] {
        ++runs;
        inside = lazy_probe_sum(2, 2.0, 3.0);
    });
    EXPECT_EQ(runs, 0) << "registering loads nothing";
    EXPECT_FALSE(platform::LazyLibrary::isLoaded(kProbe));
    const double first = lazy_probe_sum(2, 2.0, 3.0);
    EXPECT_EQ(runs, 1) << "prepared by the first call";
    EXPECT_EQ(inside, first) << "the preparation's own call of its library arrived";
    lazy_probe_sum(2, 2.0, 3.0);
    EXPECT_EQ(runs, 1) << "prepared once";
    int later = 0;
    platform::LazyLibrary::whenLoaded(kProbe, [&] { ++later; });
    EXPECT_EQ(later, 1) << "a library already loaded is prepared at once";
}

// A worker that first needs a library while the process ends would open it after the loader
// has cleaned up what it brings along (an abort in libgomp when the application quit during a
// probe): it waits for the end instead, and the process ends with its own status.
TEST(LazyLibraryDeathTest, NoLibraryIsOpenedOnceTheProcessEnds) {
    SKIP_WITHOUT_STAND_INS();
    ASSERT_FALSE(platform::LazyLibrary::isLoaded(kProbe)) << "the probe was loaded before its first call";
    EXPECT_EXIT(
        {
            std::thread([] {
                while (!endAsk) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                lazy_probe_sum(1, 2.0);
                endAnswered = true;
            }).detach();
            endArmed = true;
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(LazyLibraryDeathTest, ALibraryThatCannotBeFoundIsNamed) {
    SKIP_WITHOUT_STAND_INS();
    EXPECT_EXIT(lazy_absent_answer(), testing::ExitedWithCode(127), "cannot load liborvik_lazy_absent\\.so");
}

}  // namespace
