// links: TavlenTimeline
// Saved-form speed of a large timeline: 5,000 clips on 8 lanes with keyframes.
// Compare BM_TimelineDecode (parse + read) with BM_BareJsonParse (parse only).
#include "Tavlen/editor/timeline/MainMagnet.h"

#include <nlohmann/json.hpp>
#include "Tavlen/editor/timeline/TimelineState.h"

#include "bench/BenchClips.h"

#include <benchmark/benchmark.h>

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

void BM_TimelineEncode(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = timeline().toJson().dump();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * savedText().size()));
}

void BM_TimelineDecode(benchmark::State& state) {
    for (auto _ : state) {
        TimelineState s = TimelineState::fromJson(json::Json::parse(savedText()));
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * savedText().size()));
}

void BM_BareJsonParse(benchmark::State& state) {
    for (auto _ : state) {
        json::Json j = json::Json::parse(savedText());
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * savedText().size()));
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
BENCHMARK(BM_MagnetSettle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MagnetSettleUnchanged)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
