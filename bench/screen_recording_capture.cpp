// links: PlatformCapture MCPKit PlatformSystem
// Ten seconds of a moving 1680x1050 display at 30 fps with the computer's sound through our
// recorder, measured two ways: in this process (the system capture stream, the capture engine and
// the writer), and as a user pays it, the whole application's process over a record_screen of the
// display with the computer's sound through the official MCP SDK client
// (mcp-helper/tests/client/screenbench.mjs), in a project of the same 30 fps; both beside
// `ffmpeg -f x11grab … -f pulse …` of the same display and sound for as long, encoding with the
// same settings (libx264 veryfast zerolatency with the encoder's own thread count, no B-frames, a
// keyframe a second forced as IDR, 4:2:0 BT.709, AAC 192 kb/s at 48 kHz stereo, fragmented
// QuickTime), on the same private Xvfb and the same private PulseAudio (a 440 Hz tone in its
// sink; both ask the server for 10 ms sound blocks). The picture: sixteen-colour diagonal stripes
// of 24-pixel cells over the whole screen, one cell further 30 times a second (or
// ORVIK_BENCH_PICTURE_HZ times: at 20, a third of our frames repeat an unchanged screen while
// x11grab grabs every one), drawn by a child process (its processor time is neither side's).
//
// Rounds take turns at which side goes first. Each file is judged by ffprobe: its picture frames
// and the length of its picture track. Reported per round and as min / median / max over the
// rounds: the processor seconds of each (ours: getrusage of this process over the recording; the
// application: utime + stime of its process from /proc, from the call to the job's end; ffmpeg: the child's
// rusage), the frames each file holds, and both ratios of processor seconds per frame written
// (goal: at most 1.1). The X server's processor seconds during each are shown too.
//
// ORVIK_BENCH_SECONDS sets the length (default 10), ORVIK_BENCH_ROUNDS the rounds (default 3).
// Run it pinned to two cores, e.g. taskset -c 2,3.
#include "platform/capture/CaptureContent.h"
#include "platform/capture/ScreenCaptureEngine.h"
#include "platform/capture/ScreenRecordingWriter.h"
#include "platform/capture/SystemCaptureStream.h"
#include "platform/capture/tests/PrivatePulseDaemon.h"
#include "platform/system/ChildProcess.h"
#include "platform/system/Uuid.h"

#include "bench/BenchDesktop.h"
#include "bench/ChildTimes.h"
#include "bench/ClientDriver.h"
#include "bench/Median.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/log.h>
}

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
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

constexpr int kWidth = 1680;
constexpr int kHeight = 1050;
constexpr int kFps = 30;

int envNumber(const char* name, int fallback, int most) {
    const char* text = std::getenv(name);
    const int n = text ? std::atoi(text) : fallback;
    return n >= 1 && n <= most ? n : fallback;
}

struct Run {
    double cpu = 0;
    double serverCpu = 0;
    double frames = 0;         // picture frames in the file, as ffprobe counts them
    double pictureSeconds = 0;  // end of the picture track, as ffprobe reads it
    bool hasSound = false;
    double dropped = 0;  // ours: the writer's drops; ffmpeg: its drop= count
    double idle = 0;     // ours: ticks that found the screen unchanged (their frame repeats the last)
    double fps = 0;      // the application: the rate of its movie (its project's frame rate)
    std::string error;
    double cpuPerFrame() const { return frames > 0 ? cpu / frames : 0; }
};

// The picture frames, the end of the picture track and whether there is a sound track, from ffprobe.
void judge(const fs::path& movie, Run& r) {
    const fs::path out = movie.string() + ".probe";
    const auto probe = bench::runTimed({tool("ffprobe").string(), "-v", "error", "-show_entries", "stream=codec_type",
                                        "-of", "default=nw=1", "file:" + movie.string()},
                                       false, out.string());
    const fs::path video = movie.string() + ".video";
    const auto packets = bench::runTimed({tool("ffprobe").string(), "-v", "error", "-select_streams", "v:0",
                                          "-show_entries", "packet=pts_time,duration_time", "-of", "default=nw=1",
                                          "file:" + movie.string()},
                                         false, video.string());
    if (probe.wall < 0 || packets.wall < 0) {
        if (r.error.empty()) r.error = "ffprobe could not read " + movie.filename().string();
        return;
    }
    std::ifstream streams(out);
    for (std::string line; std::getline(streams, line);)
        if (line == "codec_type=audio") r.hasSound = true;
    std::ifstream listed(video);
    double pts = 0;
    for (std::string line; std::getline(listed, line);) {
        if (line.rfind("pts_time=", 0) == 0) {
            pts = std::atof(line.c_str() + 9);
            r.frames += 1;
        } else if (line.rfind("duration_time=", 0) == 0) {
            r.pictureSeconds = std::max(r.pictureSeconds, pts + std::atof(line.c_str() + 14));
        }
    }
}

Run runOurs(const fs::path& movie, const BenchDesktop& desktop, int seconds) {
    Run r;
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
        r.dropped = static_cast<double>(result.counters.videoBackpressureDrops + result.counters.audioOverflowDrops);
        r.idle = static_cast<double>(result.counters.idleFrames);
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    r.cpu = bench::selfCpu() - cpu0;
    r.serverCpu = desktop.serverCpu() - server0;
    judge(movie, r);
    return r;
}

// The application of `driver` (its process `app`) records the display with the computer's sound.
Run runApplication(bench::PipedChild& driver, std::string& pending, pid_t app, const BenchDesktop& desktop, int seconds) {
    Run r;
    const double cpu0 = bench::processCpu(app);
    const double server0 = desktop.serverCpu();
    try {
        bench::writeAll(driver.input, "record " + std::to_string(seconds) + " audio\n");
        std::istringstream answer(bench::expectLine(driver.output, pending, "recorded ").substr(9));
        int width = 0, height = 0;
        double spent = -1;
        answer >> width >> height >> r.fps >> r.frames >> spent;
        r.hasSound = true;  // asked for; the in-process side judges the file itself
        r.pictureSeconds = seconds;
        // From the call to the job's end, as the client read it: the probe of the movie that
        // follows lets the application start on the landed clip (its preview and thumbnails).
        r.cpu = spent >= 0 ? spent : bench::processCpu(app) - cpu0;
    } catch (const std::exception&) {
        r.error = "the application's recording failed (see the client's errors)";
        r.cpu = bench::processCpu(app) - cpu0;
    }
    r.serverCpu = desktop.serverCpu() - server0;
    // What the landed clip sets going (its preview, thumbnails, decoding and encoding) runs on the
    // same cores: the next side starts once the application is quiet again, a minute at most.
    for (int look = 0; look < 120; ++look) {
        const double at = bench::processCpu(app);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (bench::processCpu(app) - at < 0.05) break;
    }
    return r;
}

// The number after the last `key` in ffmpeg's progress lines; 0 when it never said (it names
// drop= only once it is not zero).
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
    const fs::path movie = folder / "reference.mov";
    const std::string fps = std::to_string(kFps);
    const std::vector<std::string> args = {
        "-nostdin", "-hide_banner", "-y", "-f", "x11grab", "-framerate", fps, "-video_size",
        std::to_string(kWidth) + "x" + std::to_string(kHeight), "-i", desktop.display(), "-f", "pulse",
        "-fragment_size", "1920", "-i", std::string(orviktest::PrivatePulseDaemon::sinkName) + ".monitor", "-t",
        std::to_string(seconds), "-vf", "scale=out_color_matrix=bt709:out_range=tv", "-c:v", "libx264", "-preset",
        "veryfast", "-tune", "zerolatency", "-bf", "0", "-g", fps, "-keyint_min", fps, "-forced-idr", "1",
        "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
        "-color_range", "tv", "-c:a", "aac", "-b:a", "192k", "-ar", "48000", "-ac", "2", "-movflags",
        "frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "500000", "-f", "mov",
        "file:" + movie.string()};
    const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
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
    r.serverCpu = desktop.serverCpu() - server0;
    r.cpu = bench::cpuSeconds(usage);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        r.error = "ffmpeg failed: " + text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    r.dropped = lastNumber(text, "drop=");
    judge(movie, r);
    return r;
}

using bench::Spread;
using bench::spread;

void BM_ScreenCaptureBesideFFmpeg(benchmark::State& state) {
    std::signal(SIGPIPE, SIG_IGN);  // a driver that ended is an error of its own, not the end of the run
    const int seconds = envNumber("ORVIK_BENCH_SECONDS", 10, 600);
    const fs::path folder = fs::temp_directory_path() / ("orvik-bench-screen-capture-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::string error;
    BenchDesktop desktop(kWidth, kHeight);
    orviktest::PrivatePulseDaemon pulse;
    if (tool("ffmpeg").empty() || tool("ffprobe").empty()) error = "ffmpeg and ffprobe are needed";
    if (error.empty()) desktop.start(error);
    if (error.empty()) desktop.startMovingPicture(envNumber("ORVIK_BENCH_PICTURE_HZ", kFps, 120), error);
    if (error.empty()) pulse.start(error);
    if (error.empty()) desktop.keepSinkLive(std::string(orviktest::PrivatePulseDaemon::sinkName) + ".monitor", error);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    bench::PipedChild driver;
    std::string pending;
    pid_t app = 0;
    // The application records at its project's frame rate: a project of ours makes it the same work.
    ::setenv("ORVIK_BENCH_PROJECT_FPS", std::to_string(kFps).c_str(), 1);
    try {
        driver = bench::spawnClientDriver("screenbench.mjs");
        std::istringstream(bench::expectLine(driver.output, pending, "ready ").substr(6)) >> app;
    } catch (const std::exception&) {
    }
    if (app <= 0) {
        driver.end();
        state.SkipWithError("the client could not open the application's project (see its errors)");
        return;
    }
    const int expected = seconds * kFps;
    std::vector<double> ratios, appRatios, oursCpu, appCpu, theirCpu, oursFrames, appFrames, theirFrames;
    int round = 0;
    for (auto _ : state) {
        Run ours, theirs, application;
        // Each side goes first in turn.
        for (int side = 0; side < 3; ++side) {
            switch ((side + round) % 3) {
                case 0: ours = runOurs(folder / "ours.mov", desktop, seconds); break;
                case 1: theirs = runFFmpeg(folder, desktop, seconds); break;
                default: application = runApplication(driver, pending, app, desktop, seconds); break;
            }
        }
        ++round;
        for (const Run* run : {&ours, &theirs, &application}) {
            if (!run->error.empty() && error.empty()) error = run->error;
            if (!run->hasSound && error.empty()) error = "a recording has no sound track";
        }
        const double ratio = theirs.cpuPerFrame() > 0 ? ours.cpuPerFrame() / theirs.cpuPerFrame() : 0;
        const double appRatio = theirs.cpuPerFrame() > 0 ? application.cpuPerFrame() / theirs.cpuPerFrame() : 0;
        ratios.push_back(ratio);
        appRatios.push_back(appRatio);
        oursCpu.push_back(ours.cpu);
        appCpu.push_back(application.cpu);
        theirCpu.push_back(theirs.cpu);
        oursFrames.push_back(ours.frames);
        appFrames.push_back(application.frames);
        theirFrames.push_back(theirs.frames);
        std::printf("round %zu: ours %.2f s CPU (X server %.2f s), %.0f of %d frames (%.0f unchanged), "
                    "picture %.3f s, %.0f dropped | "
                    "application %.2f s CPU (X server %.2f s), %.0f of %d frames at %.0f fps | "
                    "ffmpeg %.2f s CPU (X server %.2f s), %.0f of %d frames, picture %.3f s, drop=%.0f | "
                    "CPU per frame ours/ffmpeg %.3f (%.1f ms / %.1f ms), application/ffmpeg %.3f (%.1f ms)\n",
                    ratios.size(), ours.cpu, ours.serverCpu, ours.frames, expected, ours.idle, ours.pictureSeconds,
                    ours.dropped, application.cpu, application.serverCpu, application.frames, expected, application.fps,
                    theirs.cpu, theirs.serverCpu, theirs.frames, expected, theirs.pictureSeconds, theirs.dropped,
                    ratio, ours.cpuPerFrame() * 1000, theirs.cpuPerFrame() * 1000, appRatio,
                    application.cpuPerFrame() * 1000);
        std::fflush(stdout);
        const double frameSeconds = 1.0 / kFps;
        if (std::abs(ours.pictureSeconds - seconds) > frameSeconds + 1e-6)
            std::printf("  our picture track is not %d s within a frame\n", seconds);
        if (ours.frames != expected) std::printf("  our file holds %.0f frames, not %d\n", ours.frames, expected);
        if (application.frames != std::round(application.fps * seconds))
            std::printf("  the application's file holds %.0f frames, not %.0f\n", application.frames,
                        std::round(application.fps * seconds));
    }
    driver.end();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const Spread r = spread(ratios), oc = spread(oursCpu), tc = spread(theirCpu), of = spread(oursFrames),
                 tf = spread(theirFrames), ar = spread(appRatios), ac = spread(appCpu), af = spread(appFrames);
    state.counters["seconds"] = seconds;
    state.counters["ours_cpu_s"] = oc.middle;
    state.counters["ffmpeg_cpu_s"] = tc.middle;
    state.counters["ours_frames"] = of.middle;
    state.counters["ffmpeg_frames"] = tf.middle;
    state.counters["ours_over_ffmpeg_cpu_per_frame"] = r.middle;
    state.counters["application_cpu_s"] = ac.middle;
    state.counters["application_frames"] = af.middle;
    state.counters["application_over_ffmpeg_cpu_per_frame"] = ar.middle;
    std::printf("over %zu rounds (min / median / max):\n", ratios.size());
    std::printf("  ours:   %.2f / %.2f / %.2f s CPU, %.0f / %.0f / %.0f frames of %d\n", oc.low, oc.middle, oc.high, of.low,
                of.middle, of.high, expected);
    std::printf("  ffmpeg: %.2f / %.2f / %.2f s CPU, %.0f / %.0f / %.0f frames of %d\n", tc.low, tc.middle, tc.high,
                tf.low, tf.middle, tf.high, expected);
    std::printf("  application: %.2f / %.2f / %.2f s CPU, %.0f / %.0f / %.0f frames of %d\n",
                ac.low, ac.middle, ac.high, af.low, af.middle, af.high, expected);
    std::printf("  CPU per frame ours/ffmpeg (in this process): %.3f / %.3f / %.3f (goal: at most 1.1)\n", r.low,
                r.middle, r.high);
    std::printf("  CPU per frame application/ffmpeg (the whole process): %.3f / %.3f / %.3f (goal: at most 1.1)\n",
                ar.low, ar.middle, ar.high);
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);  // the encoders' summaries would bury the rounds
    benchmark::RegisterBenchmark("BM_ScreenCaptureBesideFFmpeg", BM_ScreenCaptureBesideFFmpeg)
        ->Iterations(envNumber("ORVIK_BENCH_ROUNDS", 3, 50))
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
