// links: TavlenTools
// A 60 s 1080p30 compress through the encode queue (probe, one ffmpeg child, progress on the
// main thread) beside the very command the item runs, started bare, in the same run. The
// ratio is the queue's time over the bare run's; the goal is at most 1.02.
#include "Tavlen/media/FFmpegRuntime.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "bench/MediaBenchFiles.h"

#include <QApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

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
    queue.enqueue({input});
    queue.run();
    if (queue.isRunning()) loop.exec();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const EncodeItem& item = queue.items().front();
    if (item.status != EncodeItem::Status::finished)
        std::fprintf(stderr, "queue encode failed: %s\n", item.errorMessage.value_or("?").c_str());
    words = queue.commandLine(item.id)->words();
    return seconds;
}

double bare(std::vector<std::string> words) {
    words.back() = "file:" + (outFolder() / "bare.mp4").string();
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = bench::runQuietly(words);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc != 0) std::fprintf(stderr, "bare ffmpeg failed (%d)\n", rc);
    return seconds;
}

void BM_CompressThroughQueueAgainstBareFFmpeg(benchmark::State& state) {
    const fs::path input = source();
    double ours = 0, reference = 0;
    std::vector<std::string> words;
    // The queue goes first once (it names the command), then the two take turns.
    bool queueFirst = true;
    for (auto _ : state) {
        double q = 0;
        if (queueFirst) {
            q = throughQueue(input, words);
            reference += bare(words);
        } else {
            reference += bare(words);
            q = throughQueue(input, words);
        }
        queueFirst = !queueFirst;
        ours += q;
        state.SetIterationTime(q);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["queue_s"] = ours / n;
    state.counters["bare_ffmpeg_s"] = reference / n;
    state.counters["ratio"] = ours / reference;
    std::printf("compress through the queue %.2f s, bare ffmpeg %.2f s, ratio %.3f (goal <= 1.02)\n", ours / n,
                reference / n, ours / reference);
}
BENCHMARK(BM_CompressThroughQueueAgainstBareFFmpeg)->Unit(benchmark::kSecond)->Iterations(2)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
