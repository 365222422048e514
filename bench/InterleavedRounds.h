#pragma once
// The shape the "ours beside the bare command" benchmarks share: rounds that take turns at going
// first, so a machine that slows down or warms up over the run weighs on both sides alike, and
// the median of the rounds' own ratios, which a single disturbed round does not move.
#include "bench/Median.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace bench {

struct Interleaved {
    double oursMean = 0;
    double referenceMean = 0;
    double medianRatio = 0;
    std::size_t rounds = 0;
};

// One iteration a round. `ratio` turns a round's (ours, reference) seconds into its ratio and
// `report` prints the round's line.
inline Interleaved interleavedRounds(benchmark::State& state, const std::function<double()>& ours,
                                     const std::function<double()>& reference,
                                     const std::function<double(double, double)>& ratio,
                                     const std::function<void(std::size_t, double, double, double)>& report) {
    std::vector<double> ratios;
    double oursSum = 0, referenceSum = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        double o = 0, r = 0;
        if (oursFirst) {
            o = ours();
            r = reference();
        } else {
            r = reference();
            o = ours();
        }
        oursFirst = !oursFirst;
        oursSum += o;
        referenceSum += r;
        ratios.push_back(ratio(o, r));
        state.SetIterationTime(o);
        report(ratios.size(), o, r, ratios.back());
        std::fflush(stdout);
    }
    Interleaved result;
    result.rounds = ratios.size();
    const double n = result.rounds ? static_cast<double>(result.rounds) : 1;
    result.oursMean = oursSum / n;
    result.referenceMean = referenceSum / n;
    result.medianRatio = median(ratios);
    return result;
}

// ORVIK_BENCH_ROUNDS, or `fallback`.
inline int roundsAsked(int fallback) {
    const char* asked = std::getenv("ORVIK_BENCH_ROUNDS");
    const int n = asked ? std::atoi(asked) : 0;
    return n > 0 ? n : fallback;
}

// The main of a benchmark whose children inherit its cores (run it under `taskset -c 0,1`):
// one benchmark of `rounds` timed iterations, in seconds.
inline int runRoundsBenchmark(int argc, char** argv, const char* name, void (*body)(benchmark::State&), int rounds) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0)
        std::printf("running on %d cores; rounds: %d (ORVIK_BENCH_ROUNDS)\n", CPU_COUNT(&cores), rounds);
    benchmark::RegisterBenchmark(name, body)->Unit(benchmark::kSecond)->Iterations(rounds)->UseManualTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
