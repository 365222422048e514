// links: TavlenEditor
// Cost of undoable edits on a 5,000-clip timeline with 2,000 cues: one mutate that changes
// one clip, one that changes every clip, and one undo, each beside the reference of a deep
// copy and comparison of the whole state, measured in the same run. The counter
// "x_deep_copy" is the ratio to that reference (goals: one clip and undo at most 0.1,
// every clip at most 3). BM_MemoryOf1000Steps reports what 1,000 one-clip steps hold
// against one deep copy of the state (goal: under 2).
#include "Tavlen/editor/controller/VideoEditProject.h"

#include "bench/BenchClips.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <malloc.h>

using namespace tavlen;
using Clock = std::chrono::steady_clock;

namespace {

using bench::makeClip;

// 5,000 clips over the main track and eight lanes, 2,000 cues.
TimelineState makeTimeline() {
    TimelineState s;
    constexpr int kClips = 5000, kLanes = 8;
    std::vector<EditClip> main;
    std::vector<EditLane> overlays(kLanes / 2), audio(kLanes / 2);
    std::vector<std::vector<EditClip>> laneClips(kLanes);
    for (int i = 0; i < kClips; ++i) {
        const int lane = i % (kLanes + 1);
        if (lane == 0) main.push_back(makeClip(i));
        else laneClips[lane - 1].push_back(makeClip(i));
    }
    for (int l = 0; l < kLanes / 2; ++l) {
        overlays[l].clips = laneClips[l];
        overlays[l].colorIndex = l + 1;
        audio[l].clips = laneClips[l + kLanes / 2];
        audio[l].colorIndex = l;
    }
    s.mainClips = main;
    s.overlayTracks = overlays;
    s.audioTracks = audio;
    SubtitleDocumentModel doc;
    for (int i = 0; i < 2000; ++i) {
        SubtitleCue cue;
        cue.index = i + 1;
        cue.start = i * 2.0;
        cue.end = i * 2.0 + 1.5;
        cue.text = "Line number " + std::to_string(i) + " of the subtitles, long enough to be real";
        doc.cues.push_back(cue);
    }
    s.subtitle = doc;
    return s;
}

// The reference: every clip and cue of the state copied into plain vectors, then compared
// with the state value by value.
struct PlainTimeline {
    std::vector<EditClip> main;
    std::vector<std::vector<EditClip>> lanes;
    std::vector<SubtitleCue> cues;
};

// A clip that owns all its parts: copying a clip shares its large parts, a deep copy does not.
EditClip ownedCopy(const EditClip& c) {
    EditClip own = c;
    own.sourceURL = std::string(c.sourceURL.get());
    own.markers = std::vector<ClipMarker>(c.markers.get());
    if (c.animation) own.animation.emplace(*c.animation);
    if (c.info) own.info.emplace(*c.info);
    if (c.upscale) own.upscale.emplace(*c.upscale);
    if (c.soundScene) own.soundScene.emplace(*c.soundScene);
    return own;
}

PlainTimeline deepCopy(const TimelineState& s) {
    PlainTimeline d;
    d.main.reserve(s.mainClips.size());
    for (const EditClip& c : s.mainClips) d.main.push_back(ownedCopy(c));
    for (const auto* lanes : {&s.overlayTracks, &s.audioTracks})
        for (const EditLane& l : *lanes) {
            std::vector<EditClip>& copy = d.lanes.emplace_back();
            copy.reserve(l.clips.size());
            for (const EditClip& c : l.clips) copy.push_back(ownedCopy(c));
        }
    if (s.subtitle) d.cues = s.subtitle->cues;
    return d;
}

bool sameAs(const PlainTimeline& d, const TimelineState& s) {
    if (!std::equal(d.main.begin(), d.main.end(), s.mainClips.begin(), s.mainClips.end())) return false;
    std::size_t k = 0;
    for (const auto* lanes : {&s.overlayTracks, &s.audioTracks})
        for (const EditLane& l : *lanes)
            if (!std::equal(d.lanes[k].begin(), d.lanes[k].end(), l.clips.begin(), l.clips.end())) return false;
            else ++k;
    return !s.subtitle || d.cues == s.subtitle->cues;
}

void ensureApp() {
    static int argc = 1;
    static char name[] = "bench_edit_history";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

VideoEditProject& project() {
    static VideoEditProject* p = [] {
        ensureApp();
        auto* made = new VideoEditProject(ProjectServices{});
        made->setVisible(false);  // the preview is not measured here
        made->setState(makeTimeline());
        made->removeAllUndoActions();
        return made;
    }();
    return *p;
}

// Mean seconds of one deep copy plus whole-state comparison, measured once per run.
double referenceSeconds() {
    static const double seconds = [] {
        const TimelineState& s = project().state();
        constexpr int kReps = 20;
        const auto t0 = Clock::now();
        for (int i = 0; i < kReps; ++i) {
            PlainTimeline d = deepCopy(s);
            bool same = sameAs(d, s);
            benchmark::DoNotOptimize(same);
        }
        return std::chrono::duration<double>(Clock::now() - t0).count() / kReps;
    }();
    return seconds;
}

void report(benchmark::State& st, double total, long n) {
    st.counters["x_deep_copy"] = (total / static_cast<double>(n)) / referenceSeconds();
    st.counters["deep_copy_us"] = referenceSeconds() * 1e6;
}

void BM_DeepCopyAndCompare(benchmark::State& st) {
    const TimelineState& s = project().state();
    for (auto _ : st) {
        PlainTimeline d = deepCopy(s);
        bool same = sameAs(d, s);
        benchmark::DoNotOptimize(same);
    }
}

// Times one mutate per iteration; `edit` gets the value to write, alternating so that
// every mutate is a real change.
void timeMutations(benchmark::State& st, const std::function<void(TimelineState&, double)>& edit) {
    VideoEditProject& p = project();
    double total = 0;
    long n = 0, i = 0;
    for (auto _ : st) {
        const double value = (++i % 2) ? 0.5 : 0.6;
        const auto t0 = Clock::now();
        p.mutate([&](TimelineState& s) { edit(s, value); });
        const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
        st.SetIterationTime(dt);
        total += dt;
        ++n;
    }
    report(st, total, n);
}

void BM_MutateOneClip(benchmark::State& st) {
    timeMutations(st, [](TimelineState& s, double v) { s.overlayTracks.edit(2).clips.edit(100).opacity = v; });
}

void BM_MutateOneMainClip(benchmark::State& st) {
    timeMutations(st, [](TimelineState& s, double v) { s.mainClips.edit(200).opacity = v; });
}

void BM_MutateEveryClip(benchmark::State& st) {
    timeMutations(st, [](TimelineState& s, double v) { s.editEveryClip([v](EditClip& c) { c.opacity = v; }); });
}

void BM_Undo(benchmark::State& st) {
    VideoEditProject& p = project();
    p.removeAllUndoActions();
    // The benchmark runs this body more than once: each run makes a step of its own.
    const double opacity = p.state().overlayTracks[2].clips[100].opacity == 0.3 ? 0.4 : 0.3;
    p.mutate([opacity](TimelineState& s) { s.overlayTracks.edit(2).clips.edit(100).opacity = opacity; });
    if (!p.canUndo()) st.SkipWithError("no step to undo");
    const TimelineState edited = p.state();
    double total = 0;
    long n = 0;
    for (auto _ : st) {
        const auto t0 = Clock::now();
        p.undo();
        const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
        st.SetIterationTime(dt);
        total += dt;
        ++n;
        p.redo();
    }
    if (!(p.state() == edited)) st.SkipWithError("undo and redo did not come back");
    report(st, total, n);
}

void BM_MemoryOf1000Steps(benchmark::State& st) {
    VideoEditProject& p = project();
    for (auto _ : st) {
        p.removeAllUndoActions();
        malloc_trim(0);
        const std::size_t before = mallinfo2().uordblks;
        PlainTimeline one = deepCopy(p.state());
        const std::size_t stateBytes = mallinfo2().uordblks - before;
        one = PlainTimeline{};
        // A deeper history than the default: all 1,000 steps are kept.
        p.setHistoryLimits({2000, std::size_t{4} << 30});
        const std::size_t start = mallinfo2().uordblks;
        for (int i = 0; i < 1000; ++i) {
            const double opacity = 0.001 * (i + 1);
            const std::size_t lane = static_cast<std::size_t>(i % 4);
            p.mutate([=](TimelineState& s) { s.overlayTracks.edit(lane).clips.edit(static_cast<std::size_t>(i % 500)).opacity = opacity; });
        }
        const std::size_t steps = mallinfo2().uordblks - start;
        st.counters["steps_kept"] = static_cast<double>(p.history().undoDepth());
        st.counters["state_MB"] = static_cast<double>(stateBytes) / 1e6;
        st.counters["steps_MB"] = static_cast<double>(steps) / 1e6;
        st.counters["x_one_state"] = static_cast<double>(steps) / static_cast<double>(stateBytes);
    }
}

}  // namespace

BENCHMARK(BM_DeepCopyAndCompare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MutateOneClip)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MutateOneMainClip)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MutateEveryClip)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Undo)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemoryOf1000Steps)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
