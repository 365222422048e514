// links: TavlenTimeline
// The linkage after moving one main-track clip on a large timeline: 5,000 main clips,
// 2,000 cues with word timings and 500 overlay-lane clips. Each run also times the bare
// copy of the state it reconciles and prints reconcile / copy. Goal: under 16 ms.
#include "model/rules/TimelineLinkage.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace tavlen;

namespace {
using Clock = std::chrono::steady_clock;

TimelineState largeTimeline() {
    TimelineState s;
    for (int i = 0; i < 5000; ++i) {
        EditClip c;
        c.sourceURL = "file:///media/footage/shot-" + std::to_string(i % 400) + ".mov";
        c.sourceStart = (i % 7) * 0.5;
        c.sourceDuration = 2;
        c.timelineStart = i * 2.0;
        s.mainClips.push_back(std::move(c));
    }
    for (int l = 0; l < 5; ++l) {
        EditLane lane;
        for (int k = 0; k < 100; ++k) {
            EditClip c;
            c.sourceURL = "file:///media/overlays/logo-" + std::to_string(l) + ".png";
            c.sourceDuration = 1;
            c.timelineStart = (k * 50 + l * 10) * 2.0 + 0.5;  // over one main clip each
            lane.clips.push_back(std::move(c));
        }
        s.overlayTracks.push_back(std::move(lane));
    }
    SubtitleDocumentModel doc;
    for (int i = 0; i < 2000; ++i) {
        SubtitleCue cue;
        cue.start = i * 5.0 + 0.2;
        cue.end = cue.start + 1.5;
        cue.text = "A line of speech number " + std::to_string(i);
        cue.words = std::vector<SubtitleCueWord>{{0, 1, 0, 0.4}, {2, 4, 0.5, 0.9}, {7, 6, 1.0, 1.4}};
        doc.cues.push_back(std::move(cue));
    }
    doc.reindex();
    s.subtitle = std::move(doc);
    return s;
}

// Moves main clip `index` by `delta`; with `ripple` every later clip moves too.
void run(benchmark::State& state, bool ripple) {
    const TimelineState before = largeTimeline();
    double copySeconds = 0, reconcileSeconds = 0;
    TimelineEditReport report;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        TimelineState after = before;
        const auto t1 = Clock::now();
        for (std::size_t i = 2500; i < (ripple ? after.mainClips.size() : 2501); ++i) after.mainClips.edit(i).timelineStart += 3;
        const auto t2 = Clock::now();
        report = TimelineLinkage::reconcile(before, after, false);
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize(after);
        const double r = std::chrono::duration<double>(t3 - t2).count();
        copySeconds += std::chrono::duration<double>(t1 - t0).count();
        reconcileSeconds += r;
        state.SetIterationTime(r);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["reconcile_ms"] = reconcileSeconds / n * 1e3;
    state.counters["copy_ms"] = copySeconds / n * 1e3;
    state.counters["reconcile_per_copy"] = reconcileSeconds / copySeconds;
    state.counters["items_moved"] = report.moved;
}

void BM_LinkageMoveOneMainClip(benchmark::State& state) { run(state, false); }
void BM_LinkageRippleFromTheMiddle(benchmark::State& state) { run(state, true); }

// The reference: the bare copy of the state.
void BM_BareStateCopy(benchmark::State& state) {
    const TimelineState before = largeTimeline();
    for (auto _ : state) {
        TimelineState after = before;
        benchmark::DoNotOptimize(after);
    }
}
}  // namespace

BENCHMARK(BM_LinkageMoveOneMainClip)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkageRippleFromTheMiddle)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareStateCopy)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
