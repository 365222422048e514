// links: TavlenMedia
// What the optimized media gives the user: seeking the preview of a 60 s 1080p long-GOP
// camera-style source (keyframes 300 frames apart) to 50 random times, from the original file and from its
// optimized chunks, in one run. Each seek is timed from the request to the frame on the
// canvas; the median of each is reported and their ratio original / optimized (goal: at
// least 5). Run it on two cores: taskset -c 0,1 build/bin/bench_optimized_seek
#include "bench/GuiBenchMain.h"
#include "MediaBenchFiles.h"
#include "Tavlen/media/composition/PreviewComposition.h"
#include "Tavlen/media/optimized/OptimizedMediaStore.h"
#include "Tavlen/media/optimized/OptimizedMediaTranscoder.h"
#include "core/media/FileURL.h"


#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

constexpr double kLength = 60;

TimelineState timelineOf(const fs::path& source) {
    EditClip c;
    c.sourceURL = FileURL::fromPath(source);
    c.sourceDuration = kLength;
    MediaInfo info;
    info.duration = kLength;
    info.frameRate = 30;
    info.videoCodec = "h264";
    info.displaySize = {1920, 1080};
    info.keyframeInterval = 10;
    c.info = info;
    TimelineState s;
    s.frameRate = ProjectFrameRate::fps30;
    s.mainClips = SharedList<EditClip>(std::vector<EditClip>{c});
    return s;
}

// The median of the seek latencies, in seconds, at the preview's usual canvas size.
double medianSeek(const PreviewComposition& preview, const std::vector<double>& times) {
    auto renderer = preview.makeRenderer(QSize(960, 540));
    renderer->render(kLength / 2);  // open the decoders first: the preview has them open too
    std::vector<double> latencies;
    for (double t : times) {
        const auto t0 = std::chrono::steady_clock::now();
        const QImage frame = renderer->render(t);
        benchmark::DoNotOptimize(frame.constBits());
        latencies.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::nth_element(latencies.begin(), latencies.begin() + latencies.size() / 2, latencies.end());
    return latencies[latencies.size() / 2];
}

}  // namespace

static void BM_SeekOriginalAgainstOptimized(benchmark::State& state) {
    // Encoded the way cameras and phones write long-GOP H.264 (High profile, CABAC, B-frames),
    // so that a frame of the original costs about as much to decode as a frame of a chunk.
    const fs::path source = bench::mediaFile(
        "long-gop-1080p-60s-high.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=60", "-c:v", "libx264", "-preset", "veryfast",
         "-profile:v", "high", "-bf", "2", "-g", "300", "-b:v", "12M", "-pix_fmt", "yuv420p"});
    const fs::path work = fs::temp_directory_path() / "orvik-bench-seek";
    fs::remove_all(work);
    OptimizedMediaStore::setRootOverride(work / "cache");
    auto loaded = OptimizedMediaTranscoder::loadSource(source);
    if (!std::holds_alternative<OptimizedMediaTranscoder::Source>(loaded)) {
        state.SkipWithError("the source could not be loaded");
        return;
    }
    // The chunks the coordinator would make for a clip of the whole file.
    OptimizedMediaCoverage::ReadyMap ready;
    for (std::int64_t n = 0; n < 6; ++n) {
        OptimizedMediaTranscoder::CancelFlag flag;
        auto made = OptimizedMediaTranscoder::transcode(std::get<OptimizedMediaTranscoder::Source>(loaded), n, flag, {});
        if (!std::holds_alternative<fs::path>(made)) {
            state.SkipWithError("a chunk failed");
            return;
        }
        ready[FileURL::fromPath(source)][n] = FileURL::fromPath(std::get<fs::path>(made));
    }
    const TimelineState timeline = timelineOf(source);
    auto original = PreviewComposition::build(timeline, OptimizedMediaCoverage::emptyReady());
    auto optimized = PreviewComposition::build(timeline, ready);
    if (!original || !optimized) {
        state.SkipWithError("no composition");
        return;
    }
    std::mt19937 random(35);
    std::uniform_real_distribution<double> at(0, kLength - 0.1);
    std::vector<double> times(50);
    for (double& t : times) t = at(random);

    double originalMedian = 0, optimizedMedian = 0;
    for (auto _ : state) {
        originalMedian = medianSeek(*original, times);
        optimizedMedian = medianSeek(*optimized, times);
    }
    state.counters["original_ms"] = originalMedian * 1000;
    state.counters["optimized_ms"] = optimizedMedian * 1000;
    state.counters["ratio"] = optimizedMedian > 0 ? originalMedian / optimizedMedian : 0;
    OptimizedMediaStore::setRootOverride(std::nullopt);
    fs::remove_all(work);
}
BENCHMARK(BM_SeekOriginalAgainstOptimized)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Frames are drawn with Qt's painter, which wants an application object.
int main(int argc, char** argv) { return bench::runWithGuiApplication(argc, argv); }
