// links: TavlenMedia
// Making the optimized chunks of a 60 s 1080p long-GOP source (keyframes 300 frames apart),
// against the ffmpeg executable encoding the same six chunks with the same settings in the
// same run; reported as the ratio ours / ffmpeg (goal: at most 1.1).
#include "MediaBenchFiles.h"
#include "Tavlen/media/optimized/OptimizedMediaTranscoder.h"
#include "platform/media/ChunkEncoder.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace fs = std::filesystem;
using namespace tavlen;

// Times two ways of making the same six chunks back to back within each iteration: first the
// transcoder inside this process, then one ffmpeg process per chunk. Frame size and bit rate come
// from the transcoder's own functions and go into the ffmpeg command, so both sides aim at the
// same output. The store's root has to point into the scratch folder before the source is loaded,
// and is reset before that folder is deleted.
static void BM_ChunksAgainstFFmpeg(benchmark::State& state) {
    const fs::path source = bench::mediaFile(
        "long-gop-1080p-60s.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=60", "-c:v",
                                   "libx264", "-preset", "ultrafast", "-g", "300", "-pix_fmt", "yuv420p"});
    const fs::path work = fs::temp_directory_path() / "orvik-bench-chunks";
    // The folder name is fixed, so files of an earlier run may still be there.
    fs::remove_all(work);
    OptimizedMediaStore::setRootOverride(work / "cache");
    // ffmpeg does not create the folder of its output file.
    fs::create_directories(work / "ffmpeg");
    auto loaded = OptimizedMediaTranscoder::loadSource(source);
    if (!std::holds_alternative<OptimizedMediaTranscoder::Source>(loaded)) {
        state.SkipWithError("the source could not be loaded");
        return;
    }
    const auto src = std::get<OptimizedMediaTranscoder::Source>(loaded);
    const auto size = OptimizedMediaTranscoder::targetSize(src.naturalWidth, src.naturalHeight);
    const std::string bitRate = std::to_string(OptimizedMediaTranscoder::averageBitRate(size.width, size.height));
    const std::string gop = std::to_string(platform::media::ChunkEncoderSettings::gopFrames(1, 30, 0.5));
    double ours = 0, theirs = 0;
    int failures = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // 60 s in steps of 10 s gives chunks 0 to 5.
        for (std::int64_t n = 0; n < 6; ++n) {
            OptimizedMediaTranscoder::CancelFlag flag;
            if (!std::holds_alternative<fs::path>(OptimizedMediaTranscoder::transcode(src, n, flag, {}))) ++failures;
        }
        const auto t1 = std::chrono::steady_clock::now();
        for (int n = 0; n < 6; ++n) {
            // Both -ss and -t stand before -i, so they limit what is read: n = 5 reads from 50 s
            // to 60 s. Process start-up counts towards ffmpeg's time. The second iteration writes
            // the same names again, hence -y.
            const int rc = bench::runQuietly(
                {"ffmpeg", "-nostdin", "-y", "-ss", std::to_string(10 * n), "-t", "10", "-i", "file:" + source.string(),
                 "-an", "-vf", "scale=" + std::to_string(size.width) + ":" + std::to_string(size.height), "-r", "30",
                 "-pix_fmt", "yuv420p", "-c:v", platform::media::ChunkEncoderSettings::encoder, "-preset",
                 platform::media::ChunkEncoderSettings::fastestPresetName, "-x264-params",
                 platform::media::ChunkEncoderSettings::fastestPresetOptions, "-profile:v",
                 platform::media::ChunkEncoderSettings::profile, "-tune",
                 platform::media::ChunkEncoderSettings::cheapDecodeTune, "-b:v", bitRate, "-g", gop, "-bf", "0",
                 "-f", "mov",
                 (work / "ffmpeg" / ("chunk-" + std::to_string(n) + ".mov")).string()});
            if (rc != 0) ++failures;
        }
        const auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    // A failed chunk does not stop the loop, but any failure marks the whole run as an error.
    if (failures) state.SkipWithError("a chunk failed");
    state.counters["ours_s"] = ours / state.iterations();
    state.counters["ffmpeg_s"] = theirs / state.iterations();
    // Totals suffice here, as the iteration count cancels out: 12 s against 10 s gives 1.2.
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    OptimizedMediaStore::setRootOverride(std::nullopt);
    fs::remove_all(work);
}
BENCHMARK(BM_ChunksAgainstFFmpeg)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
