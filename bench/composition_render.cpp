// links: TavlenMedia
// Composed frames per second of a 1080p30 timeline (main track and two overlay lanes: one
// scaled and turned, one scaled and fading) by our frame renderer, against ffmpeg's own filter
// graph doing the same composition to the null muxer, in one run, 2 decoder threads each.
#include "Tavlen/media/composition/BlackBaseVideoFactory.h"
#include "Tavlen/media/composition/VideoEditCompositionBuilder.h"
#include "core/media/FileURL.h"
#include "platform/media/FrameRenderer.h"
#include "bench/MediaBenchFiles.h"
#include "bench/ThreeLayerTimeline.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

constexpr int kFrames = 120;  // 4 s at 30 frames a second

// Processor time of every thread of this process (RUSAGE_SELF) or of the waited-for children.
double cpuSeconds(int who) {
    rusage u{};
    ::getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}


fs::path source(const fs::path& folder, const std::string& name, const std::string& pattern) {
    const fs::path out = folder / name;
    if (!fs::exists(out))
        bench::runQuietly({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", pattern + "=size=1920x1080:rate=30:duration=4", "-c:v",
                    "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", out.string()});
    return out;
}


// The measured timeline: the main track and two lanes, one scaled and turned, one scaled and
// fading, over 1080p sources made once.
struct ThreeLayers {
    fs::path a, b, c;
    decltype(VideoEditCompositionBuilder::build(TimelineState{}, RenderSize{}, {}, {})) built;
};

ThreeLayers threeLayers() {
    const fs::path folder = fs::temp_directory_path() / "orvik-bench-composition";
    fs::create_directories(folder);
    const fs::path a = source(folder, "main.mp4", "testsrc2"), b = source(folder, "lane1.mp4", "smptehdbars"),
                   c = source(folder, "lane2.mp4", "testsrc");
    const TimelineState timeline = bench::threeLayerTimeline({}, a, b, c, 4);
    BlackBaseVideoFactory bases(folder / "TavlenPreview");
    VideoEditCompositionBuilder::Options options;
    options.baseVideos = &bases;
    return {a, b, c, VideoEditCompositionBuilder::build(timeline, RenderSize{1920, 1080}, {}, options)};
}

void BM_ComposeAgainstFFmpegGraph(benchmark::State& state) {
    const ThreeLayers layers = threeLayers();
    const fs::path &a = layers.a, &b = layers.b, &c = layers.c;
    const auto& built = layers.built;
    if (!built || !built->videoComposition) {
        state.SkipWithError("no composition");
        return;
    }
    const std::string graph =
        "[1]scale=960:540,format=rgba,rotate=15*PI/180:ow=rotw(15*PI/180):oh=roth(15*PI/180):c=none[o1];"
        "[2]scale=960:540,format=rgba,fade=t=in:st=0:d=2:alpha=1[o2];"
        "[0][o1]overlay=x=192+(960-w)/2:y=270+(540-h)/2[m];[m][o2]overlay=x=96:y=54:format=auto,format=bgra";
    using Clock = std::chrono::steady_clock;
    double ours = 0, theirs = 0, oursCpu = 0, theirsCpu = 0;
    for (auto _ : state) {
        const double c0 = cpuSeconds(RUSAGE_SELF), k0 = cpuSeconds(RUSAGE_CHILDREN);
        auto t0 = Clock::now();
        {
            platform::media::FrameRendererOptions o;
            o.opener = platform::media::videoFrameSourceOpener(2);
            platform::media::FrameRenderer renderer(built->composition, built->videoComposition, o);
            for (int k = 0; k < kFrames; ++k) benchmark::DoNotOptimize(renderer.render(k / 30.0));
        }
        auto t1 = Clock::now();
        oursCpu += cpuSeconds(RUSAGE_SELF) - c0;
        const int rc = bench::runQuietly({"ffmpeg", "-nostdin", "-threads", "2", "-i", a.string(), "-threads", "2", "-i",
                                   b.string(), "-threads", "2", "-i", c.string(), "-filter_threads", "2",
                                   "-filter_complex_threads", "2", "-filter_complex", graph, "-frames:v",
                                   std::to_string(kFrames), "-f", "null", "-"});
        auto t2 = Clock::now();
        theirsCpu += cpuSeconds(RUSAGE_CHILDREN) - k0;
        if (rc != 0) state.SkipWithError("ffmpeg failed");
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations()) * kFrames;
    state.counters["ours_fps"] = n / ours;
    state.counters["ffmpeg_fps"] = n / theirs;
    state.counters["realtime_x"] = n / ours / 30;
    state.counters["ratio_ffmpeg_time_over_ours"] = theirs / ours;
    // What a frame costs in processor time, all threads together: on a busy machine the
    // wall-clock figures above mostly show how much of the machine was free.
    state.counters["ours_cpu_ms_per_frame"] = 1000 * oursCpu / n;
    state.counters["ffmpeg_cpu_ms_per_frame"] = 1000 * theirsCpu / n;
}

// The drawing alone: the same layers from frames already in memory, so the decoding share of
// the figure above shows.
class HeldFrame final : public platform::media::FrameSource {
public:
    HeldFrame(QSize size, QRgb colour) : image_(size, QImage::Format_ARGB32_Premultiplied) { image_.fill(colour); }
    QImage frameAt(double) override { return image_; }

private:
    QImage image_;
};

void BM_ComposeHeldFrames(benchmark::State& state) {
    const ThreeLayers layers = threeLayers();
    const auto& built = layers.built;
    if (!built || !built->videoComposition) {
        state.SkipWithError("no composition");
        return;
    }
    platform::media::FrameRendererOptions o;
    o.opener = [](const platform::media::SourceTrack& t, QSize max) -> std::unique_ptr<platform::media::FrameSource> {
        const QSize size = max.isEmpty() ? QSize(static_cast<int>(t.naturalWidth), static_cast<int>(t.naturalHeight)) : max;
        return std::make_unique<HeldFrame>(size, 0xFF3366CC);
    };
    platform::media::FrameRenderer renderer(built->composition, built->videoComposition, o);
    int k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(renderer.render((k++ % kFrames) / 30.0));
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ComposeHeldFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeAgainstFFmpegGraph)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK_MAIN();
