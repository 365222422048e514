// links: TavlenCore
// One cue edit (set text, split, merge) on a 20,000-cue document with a full translation, each
// timed beside a deep copy of the document and its companion in the same run.
// "x_deep_copy" is the edit's time over the copy's (goal: at most 0.1). Both are measured as the
// thread's processor time, so that a busy machine that preempts the run does not count.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

#include "SubtitleBenchDocument.h"
#include "core/tracks/SubtitleTrackEditing.h"

using namespace tavlen;
namespace E = SubtitleTrackEditing;

namespace {

// The thread's processor time in seconds.
double now() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr int kCues = 20000;

struct Tracks {
    SubtitleDocumentModel original;
    SubtitleCompanion companion;
};

// Every original cue has generated metadata and one translation cue linked to it.
Tracks makeTracks() {
    Tracks t;
    t.original = bench::subtitleDocument(kCues, "{\\i1}", "{\\i0}");
    SubtitleDocumentModel translation = bench::subtitleDocument(kCues, "<i>", "</i>");
    for (std::size_t i = 0; i < t.original.cues.size(); ++i) {
        const SubtitleCue& source = t.original.cues[i];
        CueMeta meta;
        meta.recognitionConfidence = 0.9;
        meta.provenance = CueProvenance{"fingerprint", platform::Uuid::random(), source.start, source.end};
        t.companion.cueMeta.emplace(source.id, meta);
        t.companion.translationLinks.emplace(translation.cues[i].id, TranslationLink{{source.id}, source.text});
    }
    t.companion.translation = std::move(translation);
    t.companion.origin = SubtitleCompanionOrigin::generated;
    t.companion.sourceLanguage = "en";
    t.companion.targetLanguage = "de";
    return t;
}

// Times `edit` and, in the same iteration, a deep copy of the tracks; `undo` (untimed) puts the
// document back to its size so every iteration edits a 20,000-cue document.
template <class Edit, class Undo>
void timeEdit(benchmark::State& state, Edit edit, Undo undo, bool startWithUndo = false) {
    Tracks t = makeTracks();
    if (startWithUndo) undo(t);
    double editSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        const auto e0 = now();
        edit(t);
        const auto e1 = now();
        benchmark::ClobberMemory();
        undo(t);
        // The copy alone is timed, not its destruction.
        const auto c0 = now();
        double c1 = 0;
        {
            Tracks copy = t;
            c1 = now();
            benchmark::DoNotOptimize(copy);
        }
        editSeconds += (e1 - e0);
        copySeconds += (c1 - c0);
        state.SetIterationTime((e1 - e0));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["edit_us"] = editSeconds / n * 1e6;
    state.counters["copy_us"] = copySeconds / n * 1e6;
    state.counters["x_deep_copy"] = editSeconds / copySeconds;
}

platform::Uuid middle(const Tracks& t) { return t.original.cues[kCues / 2].id; }

void BM_SetText(benchmark::State& state) {
    bool flip = false;
    timeEdit(
        state,
        [&](Tracks& t) {
            flip = !flip;
            E::setText(middle(t), flip ? "Edited text" : "Edited again", t.original, t.companion);
        },
        [](Tracks&) {});
}

const platform::Uuid kSecondHalf = platform::Uuid::random();

void BM_Split(benchmark::State& state) {
    timeEdit(
        state,
        [](Tracks& t) {
            const SubtitleCue& c = t.original.cues[kCues / 2];
            E::splitCue(c.id, (c.start + c.end) / 2, kSecondHalf, std::nullopt, t.original, t.companion);
        },
        [](Tracks& t) { E::mergeCues({middle(t), kSecondHalf}, t.original, t.companion); });
}

void BM_Merge(benchmark::State& state) {
    timeEdit(
        state,
        [](Tracks& t) { E::mergeCues({middle(t), kSecondHalf}, t.original, t.companion); },
        [](Tracks& t) {
            const SubtitleCue& c = t.original.cues[kCues / 2];
            E::splitCue(c.id, (c.start + c.end) / 2, kSecondHalf, std::nullopt, t.original, t.companion);
        },
        true);
}

}  // namespace

BENCHMARK(BM_SetText)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Split)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Merge)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
