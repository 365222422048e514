#pragma once
// Ours beside a reference in the same run: the seconds of each summed over the benchmark's
// iterations, shown as the counters "ours_s", "<reference>_s" and "ours_over_<reference>".
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <utility>

namespace bench {

class SideBySide {
public:
    explicit SideBySide(std::string reference) : reference_(std::move(reference)) {}

    // Runs `ours`, then `reference`, adding the seconds each took.
    template <class Ours, class Reference>
    void round(Ours&& ours, Reference&& reference) {
        using Clock = std::chrono::steady_clock;
        const auto t0 = Clock::now();
        ours();
        const auto t1 = Clock::now();
        reference();
        const auto t2 = Clock::now();
        ours_ += std::chrono::duration<double>(t1 - t0).count();
        theirs_ += std::chrono::duration<double>(t2 - t1).count();
    }

    void report(benchmark::State& state) const {
        const double n = static_cast<double>(state.iterations());
        state.counters["ours_s"] = ours_ / n;
        state.counters[reference_ + "_s"] = theirs_ / n;
        state.counters["ours_over_" + reference_] = theirs_ > 0 ? ours_ / theirs_ : 0;
    }

private:
    std::string reference_;
    double ours_ = 0;
    double theirs_ = 0;
};

}  // namespace bench
