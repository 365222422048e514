// links: TavlenMedia
// One colour look graded onto a 1920x1080 picture, as the preview's render worker does for
// every frame, against ffmpeg's lut3d (trilinear) grading the same .cube on 1080p frames in
// one run: frames a second each, and the ratio ours over ffmpeg's. ffmpeg's figure is taken
// from a run with the look minus the same run without it, so that making and converting the
// frames does not count.
#include "Tavlen/media/looks/FilterGrade.h"
#include "Tavlen/media/looks/FilterLUT.h"
#include "bench/MediaBenchFiles.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

constexpr int kFfmpegFrames = 150;

double ffmpegSeconds(const fs::path& source, const std::string& graph) {
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = bench::runQuietly({"ffmpeg", "-nostdin", "-threads", "1", "-filter_threads", "1", "-i", source.string(),
                                      "-vf", graph, "-frames:v", std::to_string(kFfmpegFrames), "-f", "null", "-"});
    if (rc != 0) return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_LookGrade1080p(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const fs::path source = bench::mediaFile(
        "look-source.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=6", "-c:v", "libx264", "-preset",
                            "ultrafast", "-pix_fmt", "yuv420p"});
    QImage picture(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) row[x] = qRgb(x * 255 / 1919, y * 255 / 1079, (x + y) % 256);
    }
    const FilterStack stack({{FilterPreset::tealOrange, 0.8}});
    FilterGrade::apply(picture, stack, threads);  // the table and its cube, once
    std::int64_t frames = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        FilterGrade::apply(picture, stack, threads);
        benchmark::DoNotOptimize(picture.constBits());
        ++frames;
    }
    const double ours = frames / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const fs::path cube = fs::temp_directory_path() / "orvik-bench-media" / "look.cube";
    std::ofstream(cube) << FilterLUT::cubeFileText(FilterPreset::tealOrange, 0.8);
    const double plain = ffmpegSeconds(source, "format=gbrp");
    const double graded = ffmpegSeconds(source, "format=gbrp,lut3d=file=" + cube.string() + ":interp=trilinear");
    const double theirs = graded > plain && plain > 0 ? kFfmpegFrames / (graded - plain) : 0;
    state.SetItemsProcessed(frames);
    state.counters["ours_fps"] = ours;
    state.counters["ffmpeg_lut3d_fps_one_thread"] = theirs;
    state.counters["ratio_ours_over_ffmpeg"] = theirs > 0 ? ours / theirs : 0;
    state.counters["threads"] = threads;
}

}  // namespace

BENCHMARK(BM_LookGrade1080p)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
