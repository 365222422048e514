// links: TavlenAI
// cut_speech's sound work on a 10-minute talking file: the waveform summary read by a fresh
// store, the hearing (level windows, measured threshold), the cut points, the shortened
// pauses and 200 asked ranges snapped and settled, beside ffmpeg's silencedetect over the
// same file, in the same run. The counter "ours_over_ffmpeg" (goal: at most 1) is the ratio.
#include "Tavlen/ai/audio/AISpeechCutPoints.h"
#include "Tavlen/ai/audio/AISpeechCuts.h"

#include "bench/FreshPeaks.h"
#include "bench/MediaBenchFiles.h"
#include "bench/SideBySide.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// cut_speech's sound work on `file`; the number of settled cuts.
std::size_t speechCuts(benchmark::State& state, const std::filesystem::path& file) {
    const auto last = bench::freshPeaks(file);
    if (!last) {
        state.SkipWithError("no complete peaks");
        return 0;
    }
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
    benchmark::DoNotOptimize(moves);
    return settled.size();
}

void BM_SpeechCutsAgainstSilencedetect(benchmark::State& state) {
    // Speech-like: bursts of a warbling tone with a pause of 0.8 s every 3.5 s.
    const auto file = bench::mediaFile(
        "speech-10min.wav",
        {"-f", "lavfi", "-i", "aevalsrc=exprs='lt(mod(t,3.5),2.7)*0.4*sin(2*PI*(200+80*sin(9*t))*t)':s=16000:d=600"});
    bench::SideBySide sides("ffmpeg");
    std::size_t cutCount = 0;
    for (auto _ : state) {
        sides.round([&] { cutCount = speechCuts(state, file); },
                    [&] {
                        if (!bench::ffmpegAudioFilter(file, "silencedetect=n=-45dB:d=0.5"))
                            state.SkipWithError("ffmpeg failed");
                    });
    }
    state.counters["cuts"] = static_cast<double>(cutCount);
    sides.report(state);
}
BENCHMARK(BM_SpeechCutsAgainstSilencedetect)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
