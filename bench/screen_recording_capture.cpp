// links: PlatformCapture
// A minute of 1080p30 display capture with the computer's sound through our recorder (the system
// capture stream, the capture engine and the writer) beside ffmpeg's x11grab and pulse inputs
// encoding with the same settings (libx264 veryfast zerolatency, no B-frames, a keyframe a
// second, AAC 192 kb/s, fragmented QuickTime), one after the other on the same private Xvfb
// (1920x1080, an xterm running `top -d 0.2`) and the same private PulseAudio (a 440 Hz tone in
// its sink; both ask the server for 10 ms sound blocks). Reported: the processor seconds of each (ours: getrusage of this process over the
// recording; ffmpeg: the child's rusage), their ratio, the X server's processor seconds during
// each, and the pictures each dropped (ours: the writer's counters; ffmpeg: its drop= count and
// its frame count against what the length asks for).
//
// ORVIK_BENCH_SECONDS shortens the recordings (default 60). Run it pinned, e.g. taskset -c 11-14.
#include "platform/capture/CaptureContent.h"
#include "platform/capture/ScreenCaptureEngine.h"
#include "platform/capture/ScreenRecordingWriter.h"
#include "platform/capture/SystemCaptureStream.h"
#include "platform/capture/tests/PrivatePulseDaemon.h"
#include "platform/system/ChildProcess.h"
#include "platform/system/Uuid.h"

#include "bench/BenchDesktop.h"
#include "bench/ChildTimes.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace platform::capture;
using bench::BenchDesktop;
using bench::tool;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;

int benchSeconds() {
    const char* text = std::getenv("ORVIK_BENCH_SECONDS");
    const int seconds = text ? std::atoi(text) : 60;
    return seconds >= 1 && seconds <= 600 ? seconds : 60;
}


struct Run {
    double cpu = 0;
    double serverCpu = 0;
    double wall = 0;
    double frames = 0;   // pictures in the movie
    double dropped = 0;  // pictures lost on the way
    double duplicated = 0;
    std::string error;
};

Run runOurs(const fs::path& movie, const BenchDesktop& desktop, int seconds) {
    Run r;
    const auto begin = std::chrono::steady_clock::now();
    const double cpu0 = bench::selfCpu();
    const double server0 = desktop.serverCpu();
    try {
        const CaptureDisplay display = *CaptureContent::current().mainDisplay();
        ScreenRecordingWriter writer(movie, std::nullopt, kFps, true, kWidth, kHeight);
        writer.start();
        ScreenRecordingWriter::FinishResult result;
        {
            ScreenCaptureEngine engine(writer, platform::Uuid::random(), makeSystemCaptureStream);
            CaptureStreamConfiguration c;
            c.width = kWidth;
            c.height = kHeight;
            c.frameRate = kFps;
            c.showsCursor = true;
            c.capturesAudio = true;
            CaptureContentFilter filter;
            filter.displayID = display.displayID;
            engine.start(c, std::nullopt, filter);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds + 30);
            while (writer.elapsedSeconds() < seconds && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            engine.stop();
            result = writer.finish(engine.stopHostTime());
        }
        if (result.isPartial) r.error = "our recording is partial: " + result.partialReason.value_or("");
        const auto written = result.counters.written.find("screen");
        r.frames = written == result.counters.written.end() ? 0 : static_cast<double>(written->second);
        r.dropped = static_cast<double>(result.counters.videoBackpressureDrops + result.counters.audioOverflowDrops);
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    r.cpu = bench::selfCpu() - cpu0;
    r.serverCpu = desktop.serverCpu() - server0;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return r;
}

// The number after the last `key` in ffmpeg's progress lines; 0 when it never said (it names
// dup= and drop= only once they are not zero).
double lastNumber(const std::string& log, const std::string& key) {
    const auto at = log.rfind(key);
    if (at == std::string::npos) return 0;
    size_t from = at + key.size();
    while (from < log.size() && log[from] == ' ') ++from;
    return std::atof(log.c_str() + from);
}

Run runFFmpeg(const fs::path& folder, const BenchDesktop& desktop, int seconds) {
    Run r;
    const fs::path log = folder / "ffmpeg.log";
    const std::string fps = std::to_string(kFps);
    const std::vector<std::string> args = {
        "-nostdin", "-hide_banner", "-y", "-f", "x11grab", "-framerate", fps, "-video_size",
        std::to_string(kWidth) + "x" + std::to_string(kHeight), "-i", desktop.display(), "-f", "pulse", "-fragment_size", "1920", "-i",
        std::string(orviktest::PrivatePulseDaemon::sinkName) + ".monitor", "-t", std::to_string(seconds), "-c:v",
        "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-bf", "0", "-g", fps, "-keyint_min", fps, "-pix_fmt",
        "yuv420p", "-c:a", "aac", "-b:a", "192k", "-ar", "48000", "-ac", "2", "-movflags",
        "frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "1000000", "-f", "mov",
        "file:" + (folder / "reference.mov").string()};
    const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const auto begin = std::chrono::steady_clock::now();
    const double server0 = desktop.serverCpu();
    pid_t pid = 0;
    const int rc = platform::spawnChild(tool("ffmpeg"), args, std::nullopt, null, logFd, pid);
    ::close(null);
    ::close(logFd);
    if (rc != 0) {
        r.error = "ffmpeg could not be started";
        return r;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    r.serverCpu = desktop.serverCpu() - server0;
    r.cpu = bench::cpuSeconds(usage);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) r.error = "ffmpeg failed: " + text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    r.frames = lastNumber(text, "frame=");
    r.dropped = lastNumber(text, "drop=");
    r.duplicated = lastNumber(text, "dup=");
    return r;
}

void BM_ScreenCaptureBesideFFmpeg(benchmark::State& state) {
    const int seconds = benchSeconds();
    const fs::path folder = fs::temp_directory_path() / ("orvik-bench-screen-capture-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::string error;
    BenchDesktop desktop(kWidth, kHeight);
    orviktest::PrivatePulseDaemon pulse;
    if (tool("ffmpeg").empty()) error = "ffmpeg is needed";
    if (error.empty()) desktop.start(error);
    if (error.empty()) pulse.start(error);
    if (error.empty()) desktop.keepSinkLive(std::string(orviktest::PrivatePulseDaemon::sinkName) + ".monitor", error);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    Run ours, theirs;
    for (auto _ : state) {
        ours = runOurs(folder / "ours.mov", desktop, seconds);
        theirs = runFFmpeg(folder, desktop, seconds);
    }
    if (!ours.error.empty()) state.SkipWithError(ours.error.c_str());
    if (!theirs.error.empty()) state.SkipWithError(theirs.error.c_str());
    state.counters["seconds"] = seconds;
    state.counters["ours_cpu_s"] = ours.cpu;
    state.counters["ffmpeg_cpu_s"] = theirs.cpu;
    state.counters["ours_over_ffmpeg_cpu"] = theirs.cpu > 0 ? ours.cpu / theirs.cpu : 0;
    state.counters["ours_xserver_cpu_s"] = ours.serverCpu;
    state.counters["ffmpeg_xserver_cpu_s"] = theirs.serverCpu;
    state.counters["ours_frames"] = ours.frames;
    state.counters["ours_dropped"] = ours.dropped;
    state.counters["ffmpeg_frames"] = theirs.frames;
    state.counters["ffmpeg_dropped"] = theirs.dropped;
    state.counters["ffmpeg_dup"] = theirs.duplicated;
    state.counters["ffmpeg_missing_frames"] = std::max(0.0, seconds * kFps - theirs.frames);
    std::printf("ours: %.2f s CPU (X server %.2f s), %.0f pictures written, %.0f dropped\n", ours.cpu, ours.serverCpu,
                ours.frames, ours.dropped);
    std::printf("ffmpeg: %.2f s CPU (X server %.2f s), %.0f frames of %d, drop=%.0f dup=%.0f\n", theirs.cpu,
                theirs.serverCpu, theirs.frames, seconds * kFps, theirs.dropped, theirs.duplicated);
    std::printf("CPU ours/ffmpeg: %.2f\n", theirs.cpu > 0 ? ours.cpu / theirs.cpu : 0.0);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_ScreenCaptureBesideFFmpeg)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
