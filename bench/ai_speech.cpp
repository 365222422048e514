// links: TavlenAI
// cut_speech's sound work on a 10-minute talking file: the waveform summary read by a fresh
// store, the hearing (level windows, measured threshold), the cut points, the shortened
// pauses and 200 asked ranges snapped and settled, beside ffmpeg's silencedetect over the
// same file, in the same run. The counter "ours_over_ffmpeg" (goal: at most 1) is the ratio.
#include "Tavlen/ai/audio/AISpeechCutPoints.h"
#include "Tavlen/ai/audio/AISpeechCuts.h"
#include "Tavlen/media/waveform/WaveformStore.h"

#include "bench/MediaBenchFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void BM_SpeechCutsAgainstSilencedetect(benchmark::State& state) {
    // Speech-like: bursts of a warbling tone with a pause of 0.8 s every 3.5 s.
    const auto file = bench::mediaFile(
        "speech-10min.wav",
        {"-f", "lavfi", "-i", "aevalsrc=exprs='lt(mod(t,3.5),2.7)*0.4*sin(2*PI*(200+80*sin(9*t))*t)':s=16000:d=600"});
    double ours = 0, theirs = 0;
    std::size_t cutCount = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        tavlen::WaveformStore store;
        auto stream = store.peaks(file);
        std::optional<tavlen::WaveformPeaks> last;
        while (!stream->isFinished())
            if (auto v = stream->waitNext(Clock::now() + std::chrono::minutes(5))) last = std::move(v);
        if (!last || !last->isComplete) state.SkipWithError("no complete peaks");
        tavlen::EditClip clip;
        clip.sourceDuration = last->duration();
        const auto windows = tavlen::AIAudioLevels::windows(*last, 0, last->duration());
        const tavlen::AISpeechHearing hearing(windows, std::nullopt);
        const tavlen::AISpeechCutPoints points(hearing, std::nullopt, true, clip);
        std::vector<tavlen::AISpeechCutPoints::Range> pauses;
        for (const auto& s : tavlen::AIAudioLevels::report(windows, *hearing.measuredDB, 0.5).silences)
            pauses.push_back({s.start, s.end});
        auto cuts = tavlen::AISpeechCuts::pauses(pauses, 0.5, 0.25);
        std::vector<tavlen::AISpeechCutPoints::Range> asked;
        for (int i = 0; i < 200; ++i) asked.push_back({i * 3.0 + 1.1, i * 3.0 + 1.9});
        const auto removed = tavlen::AISpeechCuts::removing(asked, points);
        cuts.insert(cuts.end(), removed.begin(), removed.end());
        const auto settled = tavlen::AISpeechCuts::settled(cuts, 0, clip.timelineEnd(), 1.0 / 24);
        const auto moves = points.moves(asked, 0, clip.timelineEnd(), 1.0 / 24);
        cutCount = settled.size();
        benchmark::DoNotOptimize(moves);
        const auto t1 = Clock::now();
        if (bench::runQuietly({"ffmpeg", "-nostdin", "-i", "file:" + file.string(), "-af",
                               "silencedetect=n=-45dB:d=0.5", "-f", "null", "-"}) != 0)
            state.SkipWithError("ffmpeg failed");
        const auto t2 = Clock::now();
        ours += seconds(t0, t1);
        theirs += seconds(t1, t2);
    }
    state.counters["cuts"] = static_cast<double>(cutCount);
    state.counters["ours_s"] = ours / state.iterations();
    state.counters["ffmpeg_s"] = theirs / state.iterations();
    state.counters["ours_over_ffmpeg"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_SpeechCutsAgainstSilencedetect)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
