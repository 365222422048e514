// links: TavlenAI
// listen on a 10-minute file (its waveform summary read by a fresh store, then the level
// windows, report and curve) beside ffmpeg's astats + silencedetect over the same file, and
// the beat analysis of 10 minutes beside `aubio beat`, and the judging of 80 cuts on the same
// 10-minute speech stand-in beside ffmpeg's silencedetect alone, each in the same run. The
// counters "ours_over_ffmpeg" (goal: at most 1) and "ours_over_aubio" (goal: at most 1.5) are
// the ratios.
#include "Tavlen/ai/audio/AIAudioLevels.h"
#include "Tavlen/ai/audio/AIBeats.h"
#include "Tavlen/ai/audio/AICutCheck.h"

#include "bench/FreshPeaks.h"
#include "bench/MediaBenchFiles.h"
#include "bench/SideBySide.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

// Speech-like: a tone that pauses for a second every five, 10 minutes.
std::filesystem::path pausingTone() {
    return bench::mediaFile("listen-10min.m4a", {"-f", "lavfi", "-i",
                                                 "aevalsrc=exprs='lt(mod(t,5),4)*0.4*sin(2*PI*330*t)':s=48000:d=600",
                                                 "-c:a", "aac", "-b:a", "128k"});
}

void BM_ListenAgainstAstatsAndSilencedetect(benchmark::State& state) {
    const auto file = pausingTone();
    bench::SideBySide sides("ffmpeg");
    for (auto _ : state) {
        sides.round(
            [&] {
                const auto last = bench::freshPeaks(file);
                if (!last) return state.SkipWithError("no complete peaks");
                const auto windows = tavlen::AIAudioLevels::windows(*last, 0, last->duration());
                const auto report = tavlen::AIAudioLevels::report(windows, -45, 0.5);
                const auto json = tavlen::AIAudioLevels::json(report, tavlen::AIAudioLevels::curve(windows, 40), true);
                benchmark::DoNotOptimize(json);
            },
            [&] {
                if (!bench::ffmpegAudioFilter(file, "astats,silencedetect=n=-45dB:d=0.5"))
                    state.SkipWithError("ffmpeg failed");
            });
    }
    sides.report(state);
}
BENCHMARK(BM_ListenAgainstAstatsAndSilencedetect)->Unit(benchmark::kMillisecond)->Iterations(3);

// The cut hearing's work for one file: its summary read by a fresh store, the level windows,
// the hearing with its measured threshold, the cut points and 80 judged sides, against finding
// the pauses alone with ffmpeg.
void BM_CutHearingAgainstSilencedetect(benchmark::State& state) {
    const auto file = pausingTone();
    bench::SideBySide sides("ffmpeg");
    for (auto _ : state) {
        sides.round(
            [&] {
                const auto last = bench::freshPeaks(file);
                if (!last) return state.SkipWithError("no complete peaks");
                const double end = static_cast<double>(last->endFrame()) / last->sampleRate;
                const tavlen::AISpeechHearing hearing(tavlen::AIAudioLevels::windows(*last, 0, end), std::nullopt);
                const tavlen::AISpeechCutPoints points(hearing, std::nullopt, true, std::nullopt);
                tavlen::EditClip clip;
                clip.isAudioOnly = true;
                clip.sourceDuration = 600;
                clip.audioAssetDuration = 600;
                int onSpeech = 0;
                for (int i = 0; i < 80; ++i) {
                    const double at = 3.7 + i * 7.3;  // cuts that land in pauses and on the tone alike
                    const auto side = tavlen::AICutCheck::judge(clip, i % 2 ? tavlen::AISpeechCutPoints::Side::start
                                                                            : tavlen::AISpeechCutPoints::Side::end,
                                                                at, points, 1.0 / 30);
                    onSpeech += side.verdict.kind == tavlen::AICutCheck::Verdict::Kind::onSpeech;
                }
                benchmark::DoNotOptimize(onSpeech);
            },
            [&] {
                if (!bench::ffmpegAudioFilter(file, "silencedetect=n=-45dB:d=0.1"))
                    state.SkipWithError("ffmpeg failed");
            });
    }
    sides.report(state);
}
BENCHMARK(BM_CutHearingAgainstSilencedetect)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BeatsAgainstAubio(benchmark::State& state) {
    // A 120 bpm click, 10 minutes, as WAV so both read the same samples without a codec between.
    const auto file = bench::mediaFile(
        "clicks-10min.wav",
        {"-f", "lavfi", "-i", "aevalsrc=exprs='0.8*sin(2*PI*1000*t)*lt(mod(t,0.5),0.01)':s=44100:d=600"});
    bench::SideBySide sides("aubio");
    for (auto _ : state) {
        sides.round([&] { benchmark::DoNotOptimize(tavlen::AIBeats::decodeAndTrack(file, 0, 600)); },
                    [&] {
                        if (bench::runQuietly({"aubio", "beat", file.string()}) != 0) state.SkipWithError("aubio failed");
                    });
    }
    sides.report(state);
}
BENCHMARK(BM_BeatsAgainstAubio)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
