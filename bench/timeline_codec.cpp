// links: TavlenTimeline
// Saved-form speed of a large timeline: 5,000 clips on 8 lanes with keyframes.
// Compare BM_TimelineDecode (parse + read) with BM_BareJsonParse (our parser, ordered_json,
// parse only) and both with BM_PlainJsonParse, a general-purpose parse of the same bytes
// (plain nlohmann::json). The counter "x_plain_parse" is each one's ratio to that floor,
// timed in the same run.
#include "model/timeline/MainMagnet.h"

#include <nlohmann/json.hpp>
#include "model/timeline/TimelineState.h"

#include "bench/BenchClips.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace tavlen;

namespace {

using bench::makeClip;


TimelineState makeTimeline() {
    TimelineState s;
    s.mainMagnet = true;
    constexpr int kClips = 5000, kLanes = 8;
    s.overlayTracks.resize(kLanes / 2);
    s.audioTracks.resize(kLanes / 2);
    for (int i = 0; i < kClips; ++i) {
        EditClip c = makeClip(i);
        const int lane = i % (kLanes + 1);  // the main track plus eight lanes
        if (lane == 0) s.mainClips.push_back(std::move(c));
        else if (lane <= kLanes / 2) s.overlayTracks.edit(lane - 1).clips.push_back(std::move(c));
        else s.audioTracks.edit(lane - 1 - kLanes / 2).clips.push_back(std::move(c));
    }
    return s;
}

const TimelineState& timeline() {
    static const TimelineState s = makeTimeline();
    return s;
}

const std::string& savedText() {
    static const std::string text = timeline().toJson().dump();
    return text;
}

using Clock = std::chrono::steady_clock;

// Fastest of three plain parses of the saved text, in seconds, measured once per run.
double plainParseSeconds() {
    static const double seconds = [] {
        double best = 1e9;
        for (int i = 0; i < 3; ++i) {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(nlohmann::json::parse(savedText()));
            best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
        }
        return best;
    }();
    return seconds;
}

// Times the body per iteration and reports its ratio to the plain parse.
template <typename F>
void againstPlainParse(benchmark::State& state, F&& body) {
    const double reference = plainParseSeconds();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        body();
        total += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * savedText().size()));
    state.counters["x_plain_parse"] = total / static_cast<double>(state.iterations()) / reference;
}

void BM_TimelineEncode(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = timeline().toJson().dump();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * savedText().size()));
}

void BM_TimelineDecode(benchmark::State& state) {
    againstPlainParse(state, [] {
        TimelineState s = TimelineState::fromJson(json::Json::parse(savedText()));
        benchmark::DoNotOptimize(s);
    });
}

void BM_BareJsonParse(benchmark::State& state) {
    againstPlainParse(state, [] {
        json::Json j = json::Json::parse(savedText());
        benchmark::DoNotOptimize(j);
    });
}

void BM_PlainJsonParse(benchmark::State& state) {
    againstPlainParse(state, [] {
        nlohmann::json j = nlohmann::json::parse(savedText());
        benchmark::DoNotOptimize(j);
    });
}

void BM_MagnetSettle(benchmark::State& state) {
    TimelineState before = timeline();
    before.mainMagnet = false;  // switched on by the edit: settle packs every time
    for (auto _ : state) {
        state.PauseTiming();
        TimelineState after = timeline();
        state.ResumeTiming();
        benchmark::DoNotOptimize(MainMagnet::settle(after, before));
    }
}

void BM_MagnetSettleUnchanged(benchmark::State& state) {
    const TimelineState before = timeline();
    TimelineState after = timeline();
    for (auto _ : state) benchmark::DoNotOptimize(MainMagnet::settle(after, before));
}

}  // namespace

BENCHMARK(BM_TimelineEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagnetSettle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MagnetSettleUnchanged)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
