// links: TavlenMedia
// The shot scan of a 10-minute movie (every frame decoded at 48 pixels, measured, cuts found)
// beside ffmpeg decoding the same movie alone at the same size, reported as a ratio (our time
// / ffmpeg's) from one run. Goal: within 1.3.
#include "Tavlen/media/perception/AIShotSignals.h"
#include "bench/MediaBenchFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <variant>

namespace {

void BM_ShotScanBesideDecoding(benchmark::State& state) {
    // Ten one-minute scenes of different test pictures, so there are cuts to find.
    const auto movie = bench::mediaFile(
        "shot-scan-10min.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=24:duration=60", "-f", "lavfi", "-i",
         "smptehdbars=size=1280x720:rate=24:duration=60", "-filter_complex",
         "[0][1][0][1][0][1][0][1][0][1]concat=n=10:v=1:a=0", "-c:v", "libx264", "-preset", "ultrafast", "-g", "48"});
    const auto [w, h] = tavlen::AIShotSignals::frameSize(1280, 720);
    using Clock = std::chrono::steady_clock;
    double ours = 0, theirs = 0;
    std::size_t shots = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        tavlen::AIShotScanControl control;
        auto result = tavlen::AIShotSignals::scan(movie, control);
        auto t1 = Clock::now();
        if (auto* r = std::get_if<tavlen::AIShotSignals::Result>(&result)) shots = r->shots.size();
        else state.SkipWithError(std::get<std::string>(result).c_str());
        bench::runQuietly({"ffmpeg", "-nostdin", "-i", "file:" + movie.string(), "-vf",
                           "scale=" + std::to_string(w) + ":" + std::to_string(h) + ":flags=area,format=bgra", "-f",
                           "null", "-"});
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["scan_s"] = ours / state.iterations();
    state.counters["ffmpeg_decode_s"] = theirs / state.iterations();
    state.counters["scan_over_ffmpeg"] = theirs > 0 ? ours / theirs : 0;
    state.counters["shots"] = double(shots);
}

BENCHMARK(BM_ShotScanBesideDecoding)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
