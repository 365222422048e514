// links: TavlenMedia
// Probing 100 small movie files with our in-process probe, against running ffprobe once per
// file, reported as a ratio (ffprobe time / our time) from one run.
#include "Tavlen/media/ffmpeg/MediaProbe.h"
#include "bench/MediaBenchFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {


// Encodes a single two-second clip and copies it 99 times, so the set costs one encode and all
// hundred paths should hold the same content.
std::vector<fs::path> makeFiles(const fs::path& folder) {
    fs::create_directories(folder);
    fs::path first = folder / "clip-0.mp4";
    bench::runQuietly({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=2", "-f",
                "lavfi", "-i", "sine=duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest",
                first.string()});
    std::vector<fs::path> files = {first};
    for (int i = 1; i < 100; ++i) {
        fs::path p = folder / ("clip-" + std::to_string(i) + ".mp4");
        // Overwriting lets a folder left behind by an interrupted run be reused; without it
        // copy_file would throw on the first existing clip.
        fs::copy_file(first, p, fs::copy_options::overwrite_existing);
        files.push_back(p);
    }
    return files;
}

// The clips are made before the loop, so encoding and copying stay out of both timings.
void BM_ProbeAgainstFFprobe(benchmark::State& state) {
    fs::path folder = fs::temp_directory_path() / "orvik-bench-media-probe";
    std::vector<fs::path> files = makeFiles(folder);
    using Clock = std::chrono::steady_clock;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const auto& f : files) {
            auto r = tavlen::MediaProbe::probe(f, fs::path("/usr/bin/ffmpeg"));
            benchmark::DoNotOptimize(r);
            if (!std::holds_alternative<tavlen::MediaInfo>(r)) state.SkipWithError("probe failed");
        }
        // One reading ends our pass and starts the ffprobe pass, so the two intervals meet without
        // a gap.
        auto t1 = Clock::now();
        for (const auto& f : files) {
            bench::runQuietly({"ffprobe", "-v", "error", "-show_format", "-show_streams", "file:" + f.string()});
        }
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    // The sums are divided by the iterations alone, so "per_100" holds only while makeFiles
    // returns 100 files.
    state.counters["ours_s_per_100"] = ours / state.iterations();
    state.counters["ffprobe_s_per_100"] = theirs / state.iterations();
    // The iteration count cancels out here: 0.5 s against 5 s gives 10, and above 1 our probe is
    // faster.
    state.counters["ffprobe_over_ours"] = ours > 0 ? theirs / ours : 0;
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing once the figures are set.
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_ProbeAgainstFFprobe)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
