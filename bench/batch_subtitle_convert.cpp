// links: TavlenTools
// 200 SRT files converted to WebVTT by the batch conversion (one worker thread, results
// handed to the main thread file by file) beside ffmpeg converting the same files, one
// process each, in the same run. The ratio is ffmpeg's time over ours.
#include "Tavlen/tools/BatchConvertModel.h"
#include "bench/MediaBenchFiles.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

constexpr int kFiles = 200;

fs::path folder() { return fs::temp_directory_path() / "orvik-bench-batch-convert"; }

std::vector<fs::path> sources() {
    // Starts from an empty folder, which also clears both sides' output from an earlier run.
    fs::remove_all(folder());
    fs::create_directories(folder() / "in");
    std::vector<fs::path> files;
    for (int f = 0; f < kFiles; ++f) {
        fs::path p = folder() / "in" / ("talk" + std::to_string(f) + ".srt");
        std::ofstream out(p);
        // Sixty cues one second apart, each half a second long: the last is number 60, from
        // 00:00:59,000 to 00:00:59,500.
        for (int i = 0; i < 60; ++i) {
            char line[160];
            std::snprintf(line, sizeof line, "%d\n00:%02d:%02d,000 --> 00:%02d:%02d,500\nLine %d of file %d, spoken\n\n",
                          i + 1, i / 60, i % 60, i / 60, i % 60, i, f);
            out << line;
        }
        // The stream closes at the end of this pass, so the file is fully written before a
        // conversion reads it.
        files.push_back(p);
    }
    return files;
}

double ours(const std::vector<fs::path>& files) {
    fs::remove_all(folder() / "ours");
    fs::create_directories(folder() / "ours");
    BatchConvertModel model;
    model.setTarget(SubtitleFormat::vtt);
    model.setOutputDirectory(folder() / "ours");
    for (const auto& f : files) model.add(f);
    // Emptying the folder and queueing the files come before the clock starts. Only what
    // convertAll finishes before it returns is counted.
    const auto t0 = std::chrono::steady_clock::now();
    model.convertAll();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double ffmpegEach(const std::vector<fs::path>& files) {
    fs::remove_all(folder() / "ffmpeg");
    fs::create_directories(folder() / "ffmpeg");
    const auto t0 = std::chrono::steady_clock::now();
    for (const auto& f : files) {
        // Every file pays for a process start, which is part of what is compared. The output keeps
        // the stem, so talk7.srt becomes talk7.vtt.
        bench::runQuietly({"/usr/bin/ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", f.string(),
                           (folder() / "ffmpeg" / (f.stem().string() + ".vtt")).string()});
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_BatchSrtToVttAgainstFFmpegPerFile(benchmark::State& state) {
    const auto files = sources();
    double us = 0, them = 0;
    for (auto _ : state) {
        const double o = ours(files);
        them += ffmpegEach(files);
        us += o;
        // Only the batch time goes to the library; ffmpeg's share shows in the counters alone.
        state.SetIterationTime(o);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["batch_s"] = us / n;
    state.counters["ffmpeg_s"] = them / n;
    // Ratio of the summed times: 12 s against 0.6 s gives 20.
    state.counters["ffmpeg_over_ours"] = them / us;
    std::printf("%d SRT files to VTT: batch %.3f s, ffmpeg one process each %.3f s, ffmpeg takes %.1f x as long\n",
                kFiles, us / n, them / n, them / us);
}
// Manual time keeps the ffmpeg runs and the folder clearing out of the reported time.
BENCHMARK(BM_BatchSrtToVttAgainstFFmpegPerFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    // Must be set before the QApplication is constructed, since that is when Qt picks its platform
    // plugin; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The reason for a hand-written main: the application object has to exist while the benchmarks
    // run.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
