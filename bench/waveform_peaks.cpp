// links: TavlenMedia
// Peaks of a 10-minute stereo 48 kHz AAC file through the waveform store, beside the bare
// decode of the same file by `ffmpeg -i FILE -f null -`, in the same run. The counter
// "ours_over_ffmpeg" is the ratio (goal: at most 1.3).
#include "Tavlen/media/waveform/WaveformStore.h"

#include "bench/MediaBenchFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_PeaksAgainstBareDecode(benchmark::State& state) {
    const auto file = bench::mediaFile(
        "stereo-10min.m4a", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=600", "-f", "lavfi",
                             "-i", "sine=frequency=660:sample_rate=48000:duration=600", "-filter_complex",
                             "[0][1]amerge=inputs=2", "-ac", "2", "-c:a", "aac", "-b:a", "160k"});
    using Clock = std::chrono::steady_clock;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        tavlen::WaveformStore store;  // a fresh store reads the file again
        auto stream = store.peaks(file);
        std::optional<tavlen::WaveformPeaks> last;
        while (!stream->isFinished()) {
            if (auto v = stream->waitNext(Clock::now() + std::chrono::minutes(5))) last = std::move(v);
        }
        auto t1 = Clock::now();
        if (!last || !last->isComplete) state.SkipWithError("no complete peaks");
        if (bench::runQuietly({"ffmpeg", "-nostdin", "-i", "file:" + file.string(), "-f", "null", "-"}) != 0)
            state.SkipWithError("ffmpeg failed");
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ours_s"] = ours / state.iterations();
    state.counters["ffmpeg_null_s"] = theirs / state.iterations();
    state.counters["ours_over_ffmpeg"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_PeaksAgainstBareDecode)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
