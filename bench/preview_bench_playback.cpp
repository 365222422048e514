// links:
// The preview benchmark's playback phase (busy scenario, 3 s of playing) as processor time per
// second of playing, beside ffmpeg decoding the same three main-track files in sequence at their
// own pace (-re) to the null muxer, in the same run. Both are children: scripts/preview-bench
// starts orvik on a private X server (its result's "busy.playback.cpuMs" and ".wallMs"), and
// ffmpeg's time comes from its resource usage. Goal: within 2x. Needs ffmpeg, xvfb-run, openbox
// and GNU time, and an orvik built beside this program. One round's figure moves by a tenth from
// run to run on a shared machine, so three rounds run, each the application beside its own
// reference, and the ratio reported is their median.
#include "ChildTimes.h"
#include "Median.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Rates {
    double orvik = -1;   // processor seconds per second of playing
    double ffmpeg = -1;
};

constexpr int kRounds = 3;
std::vector<Rates> rounds;

fs::path selfFolder() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

void BM_PlaybackCpuPerSecond(benchmark::State& state) {
    // The compiler ran in the build folder, so a relative source path starts there, not here.
    const fs::path source = fs::path(__FILE__).is_absolute() ? fs::path(__FILE__) : selfFolder().parent_path() / __FILE__;
    const fs::path scripts = source.parent_path().parent_path() / "scripts";
    char pattern[] = "/tmp/preview-bench-playback.XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const fs::path work = made;
    for (auto _ : state) {
        ::setenv("PREVIEW_BENCH_WORK", work.c_str(), 1);
        ::setenv("ORVIK_BUILD_DIR", selfFolder().parent_path().c_str(), 1);
        const bench::ChildTimes app = bench::runTimed({(scripts / "preview-bench").string(), "busy"}, true);
        if (app.wall < 0) {
            state.SkipWithError("the preview benchmark failed (its log: orvik.log in the scratch folder)");
            break;
        }
        std::ifstream in(work / "result.json");
        const nlohmann::json result = nlohmann::json::parse(in, nullptr, false);
        const double cpu = result.value("/report/busy.playback.cpuMs"_json_pointer, -1.0);
        const double wall = result.value("/report/busy.playback.wallMs"_json_pointer, -1.0);
        if (!(cpu >= 0 && wall > 0)) {
            state.SkipWithError("no playback times in the result");
            break;
        }
        Rates measured;
        measured.orvik = cpu / wall;

        const fs::path list = work / "main.txt";
        std::ofstream(list) << "file '" << (work / "media/main1.mp4").string() << "'\nfile '"
                            << (work / "media/main2.mp4").string() << "'\nfile '"
                            << (work / "media/main3.mp4").string() << "'\n";
        const bench::ChildTimes reference = bench::runTimed(
            {"ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "concat", "-safe", "0", "-i", list.string(), "-f", "null", "-"});
        if (reference.wall <= 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        measured.ffmpeg = reference.cpu / reference.wall;
        rounds.push_back(measured);
        state.SetIterationTime(app.wall);
    }
    double orvik = 0, ffmpeg = 0;
    for (const Rates& r : rounds) {
        orvik += r.orvik / static_cast<double>(rounds.size());
        ffmpeg += r.ffmpeg / static_cast<double>(rounds.size());
    }
    state.counters["orvik_cpu_per_s"] = orvik;
    state.counters["ffmpeg_cpu_per_s"] = ffmpeg;
    std::error_code ec;
    fs::remove_all(work, ec);
}

}  // namespace

BENCHMARK(BM_PlaybackCpuPerSecond)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::vector<double> ratios;
    for (const Rates& r : rounds) {
        std::printf("round %zu: orvik %.3f, ffmpeg -re %.3f, ratio %.2fx\n", ratios.size() + 1, r.orvik, r.ffmpeg,
                    r.orvik / r.ffmpeg);
        ratios.push_back(r.orvik / r.ffmpeg);
    }
    if (!ratios.empty())
        std::printf("playback CPU per second beside ffmpeg -re: median ratio %.2fx of %zu rounds (goal within 2x)\n",
                    bench::median(ratios), ratios.size());
    benchmark::Shutdown();
    return 0;
}
