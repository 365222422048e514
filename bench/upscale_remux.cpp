// links: TavlenCloud
// The upscale's sound re-mux (the upscaled picture copied, the original's sound window encoded
// as AAC 256k, the index at the front) through our ffmpeg runner, against the ffmpeg executable
// started bare with the same arguments in the same run; reported as the ratio ours / ffmpeg
// (goal: at most 1.02).
#include "MediaBenchFiles.h"
#include "Tavlen/cloud/upscale/UpscalePipelineRun.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace fs = std::filesystem;
using namespace tavlen;

static void BM_UpscaleRemuxAgainstFFmpeg(benchmark::State& state) {
    // A 20 s 4K picture as the service would give it, and a 40 s original with sound.
    const fs::path upscaled = bench::mediaFile(
        "upscale-remux-2160p-20s.mp4", {"-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=30:duration=20", "-c:v",
                                        "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    const fs::path original = bench::mediaFile(
        "upscale-remux-original-40s.mov",
        {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=40", "-f", "lavfi", "-i",
         "anoisesrc=color=pink:seed=3:sample_rate=48000:duration=40", "-c:v", "libx264", "-preset", "ultrafast",
         "-c:a", "pcm_s16le"});
    const fs::path work = fs::temp_directory_path() / "orvik-bench-upscale-remux";
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path ffmpeg = "/usr/bin/ffmpeg";
    const double offset = 10, duration = 20;
    std::vector<std::string> bare{"ffmpeg"};
    for (const std::string& a :
         UpscalePipelineRun::remuxArguments(upscaled, offset, duration, original, "h264", work / "ffmpeg-muxed.mp4"))
        bare.push_back(a);
    double ours = 0, theirs = 0;
    int failures = 0;
    auto runOurs = [&] {
        try {
            UpscalePipelineRun::remux(ffmpeg, upscaled, offset, duration, original, "h264", work / "ours-muxed.mp4", {});
        } catch (const std::exception&) {
            ++failures;
        }
    };
    auto runBare = [&] {
        if (bench::runQuietly(bare) != 0) ++failures;
    };
    // The two take turns at going first, so that neither pays for the other's writes.
    bool oursFirst = true;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        double o = 0, t = 0;
        for (int side = 0; side < 2; ++side) {
            const bool ourTurn = (side == 0) == oursFirst;
            const auto t0 = Clock::now();
            ourTurn ? runOurs() : runBare();
            (ourTurn ? o : t) += std::chrono::duration<double>(Clock::now() - t0).count();
        }
        ours += o;
        theirs += t;
        oursFirst = !oursFirst;
    }
    if (failures) state.SkipWithError("a re-mux failed");
    state.counters["ours_s"] = ours / state.iterations();
    state.counters["ffmpeg_s"] = theirs / state.iterations();
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    fs::remove_all(work);
}
BENCHMARK(BM_UpscaleRemuxAgainstFFmpeg)->Iterations(6)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
