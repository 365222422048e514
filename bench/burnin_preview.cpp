// links: TavlenTools
// The exact-frame preview of the Burn In tool, from the request to the picture on the renderer
// (debounce wait, work folder, one ffmpeg child, the PNG read back), beside the very one-frame
// command it runs, started bare over a work folder made beforehand, in the same run. The goal:
// the renderer's time is at most 1.1 × the bare run plus the 250 ms debounce. The figure is the
// median over interleaved rounds.
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/subtitles/BurnInWorkspace.h"
#include "Tavlen/tools/burnin/BurnInPreviewRenderer.h"
#include "bench/InterleavedRounds.h"
#include "bench/MediaBenchFiles.h"

#include <QApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

fs::path source() {
    return bench::mediaFile("burnin-preview-20s-1080p30.mp4",
                            {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=20", "-c:v", "libx264",
                             "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "60"});
}

BurnInPreviewRenderer::Request request(const fs::path& video) {
    BurnInPreviewRenderer::Request q;
    q.video = video;
    q.info.displaySize = {1920, 1080};
    q.info.duration = 20;
    for (int i = 0; i < 40; ++i) {
        SubtitleCue c;
        c.start = i * 0.5;
        c.end = c.start + 0.5;
        c.text = i % 2 ? "这是第二行字幕，用来测量预览的速度" : "A line of subtitles to time the exact-frame preview with";
        q.cues.push_back(c);
    }
    q.style = BurnInStyle::defaultStyle();
    q.timeSeconds = 13.25;
    return q;
}

double throughRenderer(BurnInPreviewRenderer& renderer, const BurnInPreviewRenderer::Request& q) {
    renderer.cancel();
    QEventLoop loop;
    auto done = QObject::connect(&renderer, &BurnInPreviewRenderer::isRenderingChanged, &loop, [&] {
        if (!renderer.isRendering()) loop.quit();
    });
    const auto t0 = std::chrono::steady_clock::now();
    renderer.schedule(q);
    loop.exec();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    QObject::disconnect(done);
    if (renderer.image().isNull())
        std::fprintf(stderr, "preview failed: %s\n", renderer.errorMessage().value_or("?").c_str());
    return seconds;
}

double bare(const std::vector<std::string>& words, const fs::path& folder) {
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = bench::runQuietly(words, folder);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc != 0) std::fprintf(stderr, "bare ffmpeg failed (%d)\n", rc);
    return seconds;
}

void BM_ExactFramePreviewAgainstBareFFmpeg(benchmark::State& state) {
    FFmpegRuntime rt;
    rt.url = "/usr/bin/ffmpeg";
    rt.hasLibass = true;
    rt.architecture = FFmpegRuntime::hostArchitecture();
    MediaToolchain toolchain([rt] { return FFmpegRuntime::Lookup(FFmpegRuntime::Found{rt}); });
    BurnInPreviewRenderer::Services services;
    services.toolchain = &toolchain;
    BurnInPreviewRenderer renderer(services);
    const BurnInPreviewRenderer::Request q = request(source());

    // The bare side: the same job over a work folder made before the clock starts.
    const auto folder = BurnInWorkspace::prepare({SubtitleRenderBlock(q.cues)}, q.style, 16.0 / 9.0, "preview",
                                                 std::nullopt);
    std::vector<std::string> words = FFmpegArgumentBuilder::arguments(
        BurnInPreviewRenderer::command(q, folder.directory, folder.paths));
    words.insert(words.begin(), rt.url.string());

    throughRenderer(renderer, q);  // warms the file cache and the fonts
    const double debounce = std::chrono::duration<double>(BurnInPreviewRenderer::debounce).count();
    const bench::Interleaved r = bench::interleavedRounds(
        state, [&] { return throughRenderer(renderer, q); }, [&] { return bare(words, folder.directory); },
        [debounce](double o, double b) { return (o - debounce) / b; },
        [debounce](std::size_t round, double o, double b, double ratio) {
            std::printf("  round %zu: preview %.3f s (%.3f s past the debounce), bare %.3f s, ratio %.4f\n", round, o,
                        o - debounce, b, ratio);
        });
    std::error_code ec;
    fs::remove_all(folder.directory, ec);
    state.counters["preview_s"] = r.oursMean;
    state.counters["bare_ffmpeg_s"] = r.referenceMean;
    state.counters["median_ratio_past_debounce"] = r.medianRatio;
    std::printf("exact-frame preview %.3f s, bare ffmpeg %.3f s (means of %zu rounds); past the 250 ms debounce "
                "the median ratio is %.4f (goal <= 1.1)\n",
                r.oursMean, r.referenceMean, r.rounds, r.medianRatio);
}

}  // namespace

int main(int argc, char** argv) {
    // The children inherit this process's cores: run it as `taskset -c 0,1 bench_burnin_preview`.
    return bench::runRoundsBenchmark(argc, argv, "BM_ExactFramePreviewAgainstBareFFmpeg",
                                     BM_ExactFramePreviewAgainstBareFFmpeg, bench::roundsAsked(9));
}
