// links: TavlenMedia
// The developer counters' cost, each beside its reference in the same run:
//  - counting off (no TAVLEN_BENCH_OUT / TAVLEN_SMOKE_SCRIPT): a view count beside an empty loop
//    that hands the same name to the optimiser (goal: within 1.05x);
//  - counting on: one count into the store beside a bare mutex-guarded map increment of the
//    same name (goal: within 1.2x). The flag is decided once per process, so the "on" case
//    counts into the store directly: what a counting call does once its flag says on.
// The ratios (medians with --benchmark_repetitions) are printed after the runs.
#include "Tavlen/media/perf/PerfCounters.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

using tavlen::PerfCounters;

namespace {

constexpr std::string_view kNames[] = {"TimelineCanvasArea", "VideoEditInspectorView", "ClipBlock", "TimelineRuler"};

void BM_EmptyLoop(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        std::string_view name = kNames[i++ & 3];
        benchmark::DoNotOptimize(name);
    }
}

void BM_CountOff(benchmark::State& state) {
    if (PerfCounters::isEnabled()) {
        state.SkipWithError("counting is on: run without TAVLEN_BENCH_OUT and TAVLEN_SMOKE_SCRIPT");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        std::string_view name = kNames[i++ & 3];
        benchmark::DoNotOptimize(name);
        PerfCounters::countBody(name);
    }
}

void BM_MutexMapIncrement(benchmark::State& state) {
    std::mutex lock;
    std::map<std::string, std::int64_t, std::less<>> counts;
    for (std::string_view n : kNames) counts.emplace(std::string(n), 0);
    std::size_t i = 0;
    for (auto _ : state) {
        std::string_view name = kNames[i++ & 3];
        benchmark::DoNotOptimize(name);
        std::lock_guard guard(lock);
        ++counts.find(name)->second;
    }
    benchmark::DoNotOptimize(counts);
}

void BM_CountOn(benchmark::State& state) {
    PerfCounters store;
    std::size_t i = 0;
    for (auto _ : state) {
        std::string_view name = kNames[i++ & 3];
        benchmark::DoNotOptimize(name);
        store.add(PerfCounters::Kind::body, name);
    }
    benchmark::DoNotOptimize(store.snapshot());
}

}  // namespace

BENCHMARK(BM_EmptyLoop)->MinTime(1.0);
BENCHMARK(BM_CountOff)->MinTime(1.0);
BENCHMARK(BM_MutexMapIncrement)->MinTime(1.0);
BENCHMARK(BM_CountOn)->MinTime(1.0);

namespace {

// Keeps each run's time per iteration, for the ratios printed at the end.
class Ratios : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // One figure per benchmark: the median when repeated, else the single run.
        for (const Run& run : runs) {
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate ? run.aggregate_name == "median" : run.iterations > 0)
                perIteration[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perIteration;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Ratios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* ours, const char* reference, double goal) {
        const auto a = reporter.perIteration.find(ours), b = reporter.perIteration.find(reference);
        if (a == reporter.perIteration.end() || b == reporter.perIteration.end() || b->second <= 0) return;
        std::printf("%s / %s = %.3fx (goal within %.2fx)\n", ours, reference, a->second / b->second, goal);
    };
    ratio("BM_CountOff", "BM_EmptyLoop", 1.05);
    ratio("BM_CountOn", "BM_MutexMapIncrement", 1.2);
    benchmark::Shutdown();
    return 0;
}
