// links: MCPKit
// Opening a saved project of 100 clips (ORVIK_BENCH_OPEN_CLIPS, 10 to 1000), each on a file of
// its own (20 s of 1080p30 with sound, copies of one made by ffmpeg at benchmark time), through
// the official MCP SDK client → orvik-mcp → the application (mcp-helper/tests/client/
// openbench.mjs): the project is made and saved once, then opened and closed six times. Each
// open is the open_project call's round trip (goal: within 500 ms every time). The reference,
// timed in the same run, is the floor of what an open must read: a bare JSON parse of the saved
// file and a header read (avformat_open_input) of every media file it names; "x_floor" is the
// slowest open over it. The memory an open takes is the application's resident memory right
// before the call, at its answer and 5 s later (when the project's thumbnails, waveforms and
// preview have been made), in MB.
// Run pinned to two cores (taskset -c 2,3): the figures are of a two-core machine.
#include "bench/ClientDriver.h"
#include "bench/MediaBenchFiles.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

int clipCount() {
    const char* text = std::getenv("ORVIK_BENCH_OPEN_CLIPS");
    const int count = text ? std::atoi(text) : 100;
    return std::clamp(count, 10, 1000);
}

// The clips' files: one made by ffmpeg, copied so that each clip has a file of its own.
std::vector<fs::path> media(int count) {
    const fs::path first = bench::mediaFile(
        "open-1080p30-20s.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=20", "-f", "lavfi", "-i",
                                 "sine=frequency=440:duration=20", "-c:v", "libx264", "-preset", "ultrafast", "-crf",
                                 "36", "-g", "60", "-c:a", "aac", "-shortest"});
    const fs::path folder = first.parent_path() / "open-clips";
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "clip-%04d.mp4", i);
        const fs::path file = folder / name;
        std::error_code error;
        if (!fs::exists(file) || fs::file_size(file, error) != fs::file_size(first, error))
            fs::copy_file(first, file, fs::copy_options::overwrite_existing);
        files.push_back(file);
    }
    return files;
}

double residentMB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

// The floor of an open: the saved text parsed, and every media file's header read.
double floorMilliseconds(const fs::path& project, const std::vector<fs::path>& files) {
    const auto start = Clock::now();
    std::ifstream in(project, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(nlohmann::json::parse(bytes));
    for (const fs::path& file : files) {
        AVFormatContext* input = nullptr;
        if (avformat_open_input(&input, file.c_str(), nullptr, nullptr) == 0) avformat_close_input(&input);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_OpenProjectOfManyClips(benchmark::State& state) {
    const std::vector<fs::path> files = media(clipCount());
    bench::PipedChild driver;
    std::string pending;
    pid_t pid = 0;
    try {
        driver = bench::spawnClientDriver("openbench.mjs");
        std::istringstream ready(bench::expectLine(driver.output, pending, "ready"));
        std::string word;
        ready >> word >> pid;
    } catch (const std::exception& e) {
        return state.SkipWithError(e.what());
    }
    // Projects of earlier runs go, so that this one is made under its own name.
    for (const auto& entry : fs::directory_iterator(files.front().parent_path()))
        if (entry.path().extension() == ".orvik") fs::remove(entry.path());
    std::string make = "make " + files.front().parent_path().string();
    for (const fs::path& f : files) make += " " + f.filename().string();
    fs::path project;
    try {
        bench::writeAll(driver.input, make + "\n");
        project = bench::expectLine(driver.output, pending, "made").substr(5);
    } catch (const std::exception&) {
        return state.SkipWithError("the client could not make the project (see its errors)");
    }
    // The import's background work (proxies, waveforms) goes on meanwhile, as it does for a
    // person who opens a project again soon after making it.
    constexpr int opens = 6;
    for (auto _ : state) {
        std::vector<double> took, floors, before, atAnswer, settled;
        for (int i = 0; i < opens; ++i) {
            floors.push_back(floorMilliseconds(project, files));
            before.push_back(residentMB(pid));
            bench::writeAll(driver.input, "open " + project.string() + "\n");
            took.push_back(std::atof(bench::expectLine(driver.output, pending, "opened").substr(7).c_str()));
            atAnswer.push_back(residentMB(pid));
            std::this_thread::sleep_for(std::chrono::seconds(5));
            settled.push_back(residentMB(pid));
            bench::writeAll(driver.input, "close\n");
            bench::expectLine(driver.output, pending, "closed");
        }
        std::printf("\n%zu clips; open_project round trip, floor (parse + header reads), resident MB before / "
                    "at the answer / 5 s later\n",
                    files.size());
        for (int i = 0; i < opens; ++i)
            std::printf("open %d: %7.1f ms  floor %6.1f ms  %6.0f / %6.0f / %6.0f MB\n", i + 1, took[i], floors[i],
                        before[i], atAnswer[i], settled[i]);
        auto sorted = took;
        std::sort(sorted.begin(), sorted.end());
        auto floorsSorted = floors;
        std::sort(floorsSorted.begin(), floorsSorted.end());
        state.counters["open_min_ms"] = sorted.front();
        state.counters["open_median_ms"] = sorted[opens / 2];
        state.counters["open_max_ms"] = sorted.back();
        state.counters["floor_median_ms"] = floorsSorted[opens / 2];
        state.counters["x_floor"] = sorted.back() / floorsSorted[opens / 2];
        double grown = 0;
        for (int i = 0; i < opens; ++i) grown = std::max(grown, settled[i] - before[i]);
        state.counters["rss_before_first_MB"] = before.front();
        state.counters["rss_open_growth_MB"] = grown;
    }
    driver.end();
}
BENCHMARK(BM_OpenProjectOfManyClips)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
