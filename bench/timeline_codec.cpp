// links: TavlenTimeline
// Saved-form speed of a large timeline: 5,000 clips on 8 lanes with keyframes.
// Compare BM_TimelineDecode (parse + read) with BM_BareJsonParse (parse only).
#include "Tavlen/editor/timeline/MainMagnet.h"
#include "Tavlen/editor/timeline/TimelineState.h"

#include <benchmark/benchmark.h>

using namespace tavlen;

namespace {

EditClip makeClip(int i) {
    EditClip c;
    c.sourceURL = "file:///media/footage/shot-" + std::to_string(i % 400) + ".mov";
    c.sourceStart = (i % 7) * 0.5;
    c.sourceDuration = 2 + (i % 5);
    c.speed = 1 + (i % 3) * 0.25;
    c.timelineStart = i * 1.5;
    c.volume = 0.9;
    c.fadeInDuration = 0.2;
    c.transitionAfter = i % 4 == 0 ? ClipTransition::crossFade : ClipTransition::none;
    c.videoFadeInDuration = 0.3;
    c.placement = ClipPlacement{0.4, 0.6, 0.5, 0.5};
    c.presetAnimation = {ClipPresetKind::rise, ClipPresetKind::fade, 0.6};
    ClipAnimation a;
    a.centerX = KeyframeTrack({{c.sourceStart, 0.2, KeyframeEasing::easeInOut}, {c.sourceStart + 1, 0.8}});
    a.opacity = KeyframeTrack({{c.sourceStart, 0}, {c.sourceStart + 0.5, 1, KeyframeEasing::spring}, {c.sourceStart + 1.5, 1}});
    c.animation = a;
    ClipMarker m;
    m.sourceTime = c.sourceStart + 0.5;
    m.text = "note";
    c.markers = {m};
    MediaInfo info;
    info.duration = 30;
    info.displaySize = {1920, 1080};
    info.frameRate = 30;
    info.videoCodec = "h264";
    info.hasAudio = true;
    c.info = info;
    return c;
}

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
