// links: TavlenCloud
// Cutting a 20 s range of a 1080p 30 fps source for an upscale, against the ffmpeg executable
// cutting the same range with the same encoder settings in the same run; reported as the ratio
// ours / ffmpeg (goal: at most 1.10).
#include "MediaBenchFiles.h"
#include "Tavlen/cloud/upscale/UpscaleSourceTrimmer.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace fs = std::filesystem;
using namespace tavlen;

// Loads a generated clip once, then in each iteration makes the same cut twice, first in this
// process through UpscaleSourceTrimmer and then in an ffmpeg child. The encode request built
// before the loop supplies the child's bit rate, frame rate and keyframe spacing, so those values
// have to be ready before timing starts. Wall seconds for each side add up across iterations and
// become per-iteration means and one ratio at the end.
static void BM_UpscaleTrimAgainstFFmpeg(benchmark::State& state) {
    // Keyframes come every 120 frames, 4 s at 30 fps, so the cut at 10 s falls between those at 8
    // s and 12 s.
    const fs::path source = bench::mediaFile(
        "upscale-1080p-40s.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=40", "-c:v", "libx264",
                                  "-preset", "ultrafast", "-g", "120", "-pix_fmt", "yuv420p"});
    const fs::path work = fs::temp_directory_path() / "orvik-bench-upscale-trim";
    fs::remove_all(work);
    fs::create_directories(work);
    auto loaded = UpscaleSourceTrimmer::loadSource(source);
    if (!std::holds_alternative<UpscaleSourceTrimmer::Source>(loaded)) {
        state.SkipWithError("the source could not be loaded");
        return;
    }
    const auto src = std::get<UpscaleSourceTrimmer::Source>(loaded);
    const double start = 10, end = 30;
    // The reference encodes as our encoder does: the same preset, bit rate, keyframe spacing,
    // no B-frames, constant rate.
    const auto settings = UpscaleSourceTrimmer::encodeRequest(src, start, end, work / "settings.mp4");
    // A rate is the inverse of a frame duration, hence timescale first: a duration of 1/30 s gives
    // "30/1".
    const std::string fps =
        std::to_string(settings.frameDurationTimescale) + "/" + std::to_string(settings.frameDurationValue);
    const std::string gop = std::to_string(platform::media::ChunkEncoderSettings::gopFrames(
        settings.frameDurationValue, settings.frameDurationTimescale, settings.maxKeyframeInterval));
    double ours = 0, theirs = 0;
    int failures = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        UpscaleCancelFlag cancel;
        if (!std::holds_alternative<fs::path>(UpscaleSourceTrimmer::trim(src, start, end, work / "ours-in.mp4", cancel)))
            ++failures;
        const auto t1 = std::chrono::steady_clock::now();
        // The literals 10 and 20 are start and end - start, and must change with them. -y lets
        // later iterations overwrite the earlier output.
        const int rc = bench::runQuietly(
            {"ffmpeg", "-nostdin", "-y", "-ss", "10", "-t", "20", "-i", "file:" + source.string(), "-an", "-c:v",
             platform::media::ChunkEncoderSettings::encoder, "-profile:v", platform::media::ChunkEncoderSettings::profile,
             "-preset", platform::media::ChunkEncoderSettings::preset, "-b:v", std::to_string(settings.averageBitRate),
             "-g", gop, "-bf", "0", "-r", fps, "-pix_fmt", "yuv420p", "-f", "mp4", (work / "ffmpeg-in.mp4").string()});
        if (rc != 0) ++failures;
        const auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    // A failure on either side doesn't stop the loop, but marks the whole run as an error.
    if (failures) state.SkipWithError("a cut failed");
    state.counters["ours_s"] = ours / state.iterations();
    state.counters["ffmpeg_s"] = theirs / state.iterations();
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    fs::remove_all(work);
}
// Real time is needed because ffmpeg's work happens in another process, outside this one's CPU
// time.
BENCHMARK(BM_UpscaleTrimAgainstFFmpeg)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
