// links: TavlenTools
// A 60 s 1080p30 compress through the encode queue (probe, one ffmpeg child, progress on the
// main thread) beside the very command the item runs, started bare, in the same run. The
// ratio is the queue's time over the bare run's, the median over interleaved rounds; the goal
// is at most 1.02.
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "bench/InterleavedRounds.h"
#include "bench/MediaBenchFiles.h"

#include <QEventLoop>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

fs::path source() {
    return bench::mediaFile("encode-queue-60s-1080p30.mp4",
                            {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=60", "-f", "lavfi", "-i",
                             "sine=f=330:duration=60", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                             "yuv420p", "-c:a", "aac", "-shortest"});
}

fs::path outFolder() {
    fs::path f = fs::temp_directory_path() / "orvik-bench-encode-queue";
    fs::create_directories(f);
    return f;
}

VideoEncodeSettings settings() {
    VideoEncodeSettings s;
    s.preset = EncodePreset::veryfast;
    return s;
}

// Seconds from enqueue to the queue's child starting, in the last run through the queue.
double lastStartUp = 0;

// Through the queue, from enqueue to the finished item; gives the seconds and the command.
double throughQueue(const fs::path& input, std::vector<std::string>& words) {
    EncodeQueue queue("_compressed", false, std::nullopt);
    queue.setRuntimeLookup([] {
        FFmpegRuntime rt;
        rt.url = "/usr/bin/ffmpeg";
        return std::optional<FFmpegRuntime>(rt);
    });
    queue.setOutputDirectory(outFolder());
    queue.setSettings(settings());
    std::error_code ec;
    fs::remove(outFolder() / "encode-queue-60s-1080p30_compressed.mp4", ec);
    QEventLoop loop;
    QObject::connect(&queue, &EncodeQueue::isRunningChanged, &loop, [&] {
        if (!queue.isRunning()) loop.quit();
    });
    const auto t0 = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> running;
    QObject::connect(&queue, &EncodeQueue::itemUpdated, &loop, [&](int row) {
        if (!running && queue.items()[static_cast<std::size_t>(row)].status == EncodeItem::Status::running)
            running = std::chrono::steady_clock::now();
    });
    queue.enqueue({input});
    queue.run();
    if (queue.isRunning()) loop.exec();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    lastStartUp = running ? std::chrono::duration<double>(*running - t0).count() : 0;
    const EncodeItem& item = queue.items().front();
    if (item.status != EncodeItem::Status::finished)
        std::fprintf(stderr, "queue encode failed: %s\n", item.errorMessage.value_or("?").c_str());
    words = queue.commandLine(item.id)->words();
    return seconds;
}

double bare(std::vector<std::string> words) {
    const fs::path out = outFolder() / "bare.mp4";
    std::error_code ec;
    fs::remove(out, ec);  // as the queue's output, written afresh
    words.back() = "file:" + out.string();
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = bench::runQuietly(words);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc != 0) std::fprintf(stderr, "bare ffmpeg failed (%d)\n", rc);
    return seconds;
}

void BM_CompressThroughQueueAgainstBareFFmpeg(benchmark::State& state) {
    const fs::path input = source();
    std::vector<std::string> words;
    // The queue names the command: one untimed run first, which also warms the file cache.
    throughQueue(input, words);
    const bench::Interleaved r = bench::interleavedRounds(
        state, [&] { return throughQueue(input, words); }, [&] { return bare(words); },
        [](double q, double b) { return q / b; },
        [](std::size_t round, double q, double b, double ratio) {
            std::printf("  round %zu: queue %.3f s (its child started after %.3f s), bare %.3f s, ratio %.4f\n", round,
                        q, lastStartUp, b, ratio);
        });
    state.counters["queue_s"] = r.oursMean;
    state.counters["bare_ffmpeg_s"] = r.referenceMean;
    state.counters["median_ratio"] = r.medianRatio;
    std::printf("compress through the queue %.3f s, bare ffmpeg %.3f s (means of %zu rounds), median ratio %.4f "
                "(goal <= 1.02)\n",
                r.oursMean, r.referenceMean, r.rounds, r.medianRatio);
}

}  // namespace

int main(int argc, char** argv) {
    // The children inherit this process's cores: run it as `taskset -c 0,1 bench_encode_queue`,
    // off the cores other work loads.
    return bench::runRoundsBenchmark(argc, argv, "BM_CompressThroughQueueAgainstBareFFmpeg",
                                     BM_CompressThroughQueueAgainstBareFFmpeg, bench::roundsAsked(7));
}
