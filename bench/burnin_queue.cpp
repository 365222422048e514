// links: TavlenTools
// A 20 s 1080p30 burn-in of 40 subtitle lines through the burn-in queue (probe, work folder,
// one ffmpeg child, progress on the main thread) beside the very command the item runs,
// started bare inside a work folder prepared the same way, in the same run. The ratio is the
// queue's time over the bare run's, the median over interleaved rounds; the goal is at most
// 1.02.
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "bench/InterleavedRounds.h"
#include "bench/MediaBenchFiles.h"

#include <QApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <sched.h>
#include <spawn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

fs::path source() {
    return bench::mediaFile("burnin-queue-20s-1080p30.mp4",
                            {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=20", "-f", "lavfi", "-i",
                             "sine=f=330:duration=20", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                             "yuv420p", "-c:a", "aac", "-shortest"});
}

fs::path outFolder() {
    fs::path f = fs::temp_directory_path() / "orvik-bench-burnin-queue";
    fs::create_directories(f);
    return f;
}

BurnInRequest request() {
    SubtitleDocumentModel doc;
    for (int i = 0; i < 40; ++i) {
        SubtitleCue c;
        c.start = i * 0.5;
        c.end = c.start + 0.45;
        c.text = "Line " + std::to_string(i + 1) + " burned into the picture, 字幕";
        doc.cues.push_back(c);
    }
    doc.reindex();
    BurnInRequest r;
    r.subtitleURL = outFolder() / "talk.srt";
    r.document = doc;
    return r;
}

VideoEncodeSettings settings() {
    VideoEncodeSettings s;
    s.preset = EncodePreset::veryfast;
    return s;
}

struct Run {
    double seconds = 0;
    std::vector<std::string> words;
    MediaInfo info;
    BurnInDefaults defaults;
};

Run throughQueue(const fs::path& input) {
    EncodeQueue queue("_sub", true, std::nullopt);
    queue.setRuntimeLookup([] {
        FFmpegRuntime rt;
        rt.url = "/usr/bin/ffmpeg";
        rt.hasLibass = true;
        return std::optional<FFmpegRuntime>(rt);
    });
    queue.setOutputDirectory(outFolder());
    queue.setSettings(settings());
    std::error_code ec;
    fs::remove(outFolder() / "burnin-queue-20s-1080p30_sub.mp4", ec);
    QEventLoop loop;
    QObject::connect(&queue, &EncodeQueue::isRunningChanged, &loop, [&] {
        if (!queue.isRunning()) loop.quit();
    });
    const auto t0 = std::chrono::steady_clock::now();
    queue.enqueue({input}, request());
    queue.run();
    if (queue.isRunning()) loop.exec();
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const EncodeItem& item = queue.items().front();
    if (item.status != EncodeItem::Status::finished)
        std::fprintf(stderr, "queue burn-in failed: %s\n", item.errorMessage.value_or("?").c_str());
    run.words = queue.commandLine(item.id)->words();
    if (item.info) run.info = *item.info;
    run.defaults = {queue.burnInStyle(), queue.burnInFontURL(), queue.attachSoftSubtitleTrack()};
    return run;
}

// The queue's own command inside a work folder written by the queue's own preparation; only
// ffmpeg is timed.
double bare(const Run& named) {
    const fs::path out = outFolder() / "bare.mp4";
    std::error_code ec;
    fs::remove(out, ec);
    const PreparedBurnIn work = prepareBurnIn(request(), named.info, named.defaults, outFolder());
    std::vector<std::string> words = named.words;
    words.back() = "file:" + out.string();
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = bench::runQuietly(words, work.directory);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc != 0) std::fprintf(stderr, "bare ffmpeg failed (%d)\n", rc);
    fs::remove_all(work.directory, ec);
    return seconds;
}

void BM_BurnInThroughQueueAgainstBareFFmpeg(benchmark::State& state) {
    const fs::path input = source();
    // The queue names the command: one untimed run first, which also warms the file cache.
    const Run named = throughQueue(input);
    const bench::Interleaved r = bench::interleavedRounds(
        state, [&] { return throughQueue(input).seconds; }, [&] { return bare(named); },
        [](double q, double b) { return q / b; },
        [](std::size_t round, double q, double b, double ratio) {
            std::printf("  round %zu: queue %.3f s, bare %.3f s, ratio %.4f\n", round, q, b, ratio);
        });
    state.counters["queue_s"] = r.oursMean;
    state.counters["bare_ffmpeg_s"] = r.referenceMean;
    state.counters["median_ratio"] = r.medianRatio;
    std::printf("burn-in through the queue %.3f s, bare ffmpeg %.3f s (means of %zu rounds), median ratio %.4f "
                "(goal <= 1.02)\n",
                r.oursMean, r.referenceMean, r.rounds, r.medianRatio);
}

}  // namespace

int main(int argc, char** argv) {
    // The children inherit this process's cores: run it as `taskset -c 0,1 bench_burnin_queue`.
    return bench::runRoundsBenchmark(argc, argv, "BM_BurnInThroughQueueAgainstBareFFmpeg",
                                     BM_BurnInThroughQueueAgainstBareFFmpeg, bench::roundsAsked(5));
}
