// links: MCPKit PlatformSystem
// A record_screen of the whole display (no countdown, no computer sound, no microphone) through the
// official MCP SDK client → orvik-mcp → the application (mcp-helper/tests/client/screenbench.mjs),
// on a private Xvfb of 1920x1080 with a terminal running top, beside `ffmpeg -f x11grab` of the
// same display for as long, at the size and rate of our movie (as ffprobe reads it), encoding as
// our recorder does (libx264 veryfast zerolatency, no B-frames, a keyframe a second, forced IDR,
// 4:2:0, fragmented QuickTime), in turn within the run. Reported: the application process's
// processor seconds over the call (utime + stime from /proc), ffmpeg's (its rusage), and the
// counter "ours_over_ffmpeg_cpu" (goal: at most 1.2); the frames each wrote (ours writes a picture
// when the screen changed, ffmpeg every one at its rate).
//
// ORVIK_BENCH_SECONDS sets the length of each recording (default 30).
#include "bench/BenchDesktop.h"
#include "bench/ChildTimes.h"
#include "bench/ClientDriver.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using bench::expectLine;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

int benchSeconds() {
    const char* text = std::getenv("ORVIK_BENCH_SECONDS");
    const int seconds = text ? std::atoi(text) : 30;
    return seconds >= 1 && seconds <= 600 ? seconds : 30;
}

// The frames that ffmpeg's last progress report counts.
double ffmpegFrames(const fs::path& log) {
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = text.rfind("frame=");
    return at == std::string::npos ? 0 : std::atof(text.c_str() + at + 6);
}

void BM_RecordScreenBesideFFmpeg(benchmark::State& state) {
    std::signal(SIGPIPE, SIG_IGN);
    const int seconds = benchSeconds();
    bench::BenchDesktop desktop(kWidth, kHeight);
    std::string error;
    if (bench::tool("ffmpeg").empty()) return state.SkipWithError("ffmpeg is needed");
    if (!desktop.start(error)) return state.SkipWithError(error.c_str());
    const fs::path folder = fs::temp_directory_path() / ("orvik-bench-record-screen-" + std::to_string(::getpid()));
    fs::create_directories(folder);

    bench::PipedChild driver;
    try {
        driver = bench::spawnClientDriver("screenbench.mjs");
    } catch (const std::exception& e) {
        return state.SkipWithError(e.what());
    }
    std::string pending;
    pid_t app = 0;
    try {
        std::istringstream(expectLine(driver.output, pending, "ready ").substr(6)) >> app;
    } catch (const std::exception&) {
    }
    if (app <= 0) {
        driver.end();
        return state.SkipWithError("the client could not open the project (see its errors)");
    }

    double oursCpu = 0, ffmpegCpu = 0, oursFrames = 0, theirFrames = 0, fps = 0;
    int width = 0, height = 0;
    for (auto _ : state) {
        const double before = bench::processCpu(app);
        try {
            bench::writeAll(driver.input, "record " + std::to_string(seconds) + "\n");
            std::istringstream(expectLine(driver.output, pending, "recorded ").substr(9)) >> width >> height >> fps >> oursFrames;
        } catch (const std::exception&) {
            error = "the recording failed (see the client's errors)";
            break;
        }
        oursCpu += bench::processCpu(app) - before;
        if (width <= 0 || height <= 0 || !(fps > 0)) {
            error = "our movie has no readable picture stream";
            break;
        }
        const std::string rate = std::to_string(static_cast<int>(fps + 0.5));
        const fs::path log = folder / "ffmpeg.log";
        const bench::ChildTimes theirs = bench::runTimed(
            {"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-progress", "file:" + log.string(), "-y", "-f", "x11grab", "-framerate", rate, "-video_size",
             std::to_string(width) + "x" + std::to_string(height), "-i", desktop.display(), "-t", std::to_string(seconds),
             "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-bf", "0", "-g", rate, "-keyint_min", rate,
             "-forced-idr", "1", "-pix_fmt", "yuv420p", "-movflags", "frag_keyframe+empty_moov+default_base_moof",
             "-frag_duration", "1000000", "-f", "mov", "file:" + (folder / "reference.mov").string()},
            false);
        if (theirs.wall < 0) {
            error = "ffmpeg x11grab failed";
            break;
        }
        ffmpegCpu += theirs.cpu;
        theirFrames = ffmpegFrames(log);
    }
    driver.end();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (!error.empty()) return state.SkipWithError(error.c_str());
    state.counters["seconds"] = seconds;
    state.counters["ours_cpu_s"] = oursCpu / static_cast<double>(state.iterations());
    state.counters["ffmpeg_cpu_s"] = ffmpegCpu / static_cast<double>(state.iterations());
    state.counters["ours_over_ffmpeg_cpu"] = ffmpegCpu > 0 ? oursCpu / ffmpegCpu : 0;
    state.counters["ours_frames"] = oursFrames;
    state.counters["ffmpeg_frames"] = theirFrames;
    std::printf("ours: %.2f s CPU, %dx%d at %.2f fps, %.0f frames; ffmpeg x11grab: %.2f s CPU, %.0f frames; "
                "CPU ours/ffmpeg: %.2f\n",
                oursCpu, width, height, fps, oursFrames, ffmpegCpu, theirFrames, ffmpegCpu > 0 ? oursCpu / ffmpegCpu : 0.0);
}
BENCHMARK(BM_RecordScreenBesideFFmpeg)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
