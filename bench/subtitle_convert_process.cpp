// links: TavlenCore
// SRT to ASS conversion of 10,000 and 100,000 cues, whole process against whole process:
// bench_subtitle_convert (built beside this program) against
// `ffmpeg -y -loglevel error -i x.srt x.ass`, timed in the same run. The time reported is
// ours; the counters hold both wall times, both CPU times (user + system, steadier on a
// loaded machine) and the ratios ffmpeg / ours.
#include "bench/ChildTimes.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "SubtitleBenchDocument.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "platform/system/AtomicFile.h"


using namespace tavlen;
namespace fs = std::filesystem;

namespace {

fs::path workFolder() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / "orvik-bench-subtitle-convert";
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// An SRT file of `cues` cues with one- and two-line texts, some with tags and commas.
fs::path srtFile(int cues) {
    fs::path path = workFolder() / ("cues-" + std::to_string(cues) + ".srt");
    const auto d = bench::subtitleDocument(cues, "<i>", "</i>");
    platform::AtomicFile::write(path, SubtitleSerializer::serialize(d, SubtitleFormat::srt));
    return path;
}

fs::path converterProgram() {
    return fs::read_symlink("/proc/self/exe").parent_path() / "bench_subtitle_convert";
}

using Times = bench::ChildTimes;

Times run(const std::vector<std::string>& argv) { return bench::runTimed(argv, true); }

void convertSrtToAss(benchmark::State& state) {
    const int cues = static_cast<int>(state.range(0));
    const fs::path in = srtFile(cues);
    const std::string ours = (workFolder() / "ours.ass").string();
    const std::string theirs = (workFolder() / "ffmpeg.ass").string();
    Times oursTotal{0, 0}, ffmpegTotal{0, 0};
    for (auto _ : state) {
        const Times a = run({converterProgram().string(), in.string(), ours});
        const Times b = run({"ffmpeg", "-y", "-loglevel", "error", "-i", in.string(), theirs});
        if (a.wall < 0 || b.wall < 0) {
            state.SkipWithError(a.wall < 0 ? "bench_subtitle_convert failed" : "ffmpeg failed");
            return;
        }
        state.SetIterationTime(a.wall);
        oursTotal.wall += a.wall;
        oursTotal.cpu += a.cpu;
        ffmpegTotal.wall += b.wall;
        ffmpegTotal.cpu += b.cpu;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursTotal.wall / n * 1000;
    state.counters["ffmpeg_ms"] = ffmpegTotal.wall / n * 1000;
    state.counters["ffmpeg/ours"] = ffmpegTotal.wall / oursTotal.wall;
    state.counters["ours_cpu_ms"] = oursTotal.cpu / n * 1000;
    state.counters["ffmpeg_cpu_ms"] = ffmpegTotal.cpu / n * 1000;
    state.counters["cpu ffmpeg/ours"] = ffmpegTotal.cpu / oursTotal.cpu;
}

}  // namespace

BENCHMARK(convertSrtToAss)->Arg(10000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(convertSrtToAss)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
