// links: TavlenMedia
// A strip of 40 thumbnails (320 × 180) of a 10-minute 1080p H.264 file through the thumbnail
// tile cache, beside ffmpeg producing 40 frames scaled to the same size in one run, in the
// same process run. The counter "ours_over_ffmpeg" is the ratio (goal: at most 1).
#include "Tavlen/media/thumbnails/ThumbnailTileCache.h"

#include "bench/MediaBenchFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_StripAgainstFFmpeg(benchmark::State& state) {
    const auto file = bench::mediaFile(
        "h264-1080p-10min.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=600", "-c:v",
                                 "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-threads", "4"});
    using Clock = std::chrono::steady_clock;
    std::vector<double> times;
    for (int i = 0; i < 40; ++i) times.push_back(600.0 * (i + 0.5) / 40);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        tavlen::ThumbnailTileCache cache;  // fresh: nothing loaded, decoders opened anew
        cache.request(file, times, 7.5);
        cache.waitUntilIdle();
        auto t1 = Clock::now();
        for (double t : times)
            if (cache.image(file, t).isNull()) state.SkipWithError("a thumbnail is missing");
        if (bench::runQuietly({"ffmpeg", "-nostdin", "-i", "file:" + file.string(), "-vf",
                               "fps=40/600,scale=320:180", "-frames:v", "40", "-f", "null", "-"}) != 0)
            state.SkipWithError("ffmpeg failed");
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ours_s"] = ours / state.iterations();
    state.counters["ffmpeg_s"] = theirs / state.iterations();
    state.counters["ours_over_ffmpeg"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_StripAgainstFFmpeg)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
