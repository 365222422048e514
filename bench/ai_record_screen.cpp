// links: MCPKit PlatformSystem PlatformCapture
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
//
// BM_RecordMovingScreenWithSoundBesideFFmpeg is the recording as a person makes it: a private
// Xvfb of 1680x1050 under the openbox window manager, the editor's window shown over the right
// half, a picture moving over the left half 30 times a second (so every frame changes), the
// computer's sound (a tone in a private PulseAudio's null sink) and a 48 kHz microphone (a sine
// source), recorded through the client in a 30 fps project beside `ffmpeg -f x11grab -f pulse
// -f pulse` with the same x264 options and the microphone to its own m4a. Reported per round and
// as min / median / max over ORVIK_BENCH_ROUNDS rounds (default 3): the processor seconds and
// milliseconds a frame of each, and the ratio ours/ffmpeg (goal: at most 1.1). The sine source
// hands over its sound two seconds at a time; ffmpeg waits for it, and with its inputs' default
// queue of 8 packets the grabber stalls and three pictures in four are repeats that cost it
// little: its inputs get a queue of 128, so that it grabs every picture as ours does, and the
// pictures it repeated or dropped are shown.
#include "bench/BenchDesktop.h"
#include "bench/ChildTimes.h"
#include "bench/ClientDriver.h"
#include "bench/Median.h"

#include "platform/capture/tests/PrivatePulseDaemon.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

constexpr int kSessionWidth = 1680;
constexpr int kSessionHeight = 1050;
constexpr int kSessionFps = 30;
constexpr const char* kMicrophoneSource = "bench_mic48";

int benchRounds() {
    const char* text = std::getenv("ORVIK_BENCH_ROUNDS");
    const int rounds = text ? std::atoi(text) : 3;
    return rounds >= 1 && rounds <= 50 ? rounds : 3;
}

// The picture packets of a movie's first picture stream, as ffprobe counts them.
double probedFrames(const fs::path& movie) {
    const fs::path out = movie.string() + ".frames";
    const auto probe = bench::runTimed({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                                        "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0",
                                        "file:" + movie.string()},
                                       false, out.string());
    if (probe.wall < 0) return 0;
    std::ifstream in(out);
    double frames = 0;
    in >> frames;
    return frames;
}

// The description PulseAudio gives the source `name`: the microphone's name as the recorder lists it.
std::string sourceDescription(const std::string& name) {
    std::string listed;
    if (orviktest::PrivatePulseDaemon::run("pactl", {"list", "sources"}, listed) != 0) return {};
    const auto at = listed.find("Name: " + name + "\n");
    if (at == std::string::npos) return {};
    const auto key = listed.find("Description: ", at);
    if (key == std::string::npos) return {};
    const auto from = key + 13;
    return listed.substr(from, listed.find('\n', from) - from);
}

void BM_RecordMovingScreenWithSoundBesideFFmpeg(benchmark::State& state) {
    std::signal(SIGPIPE, SIG_IGN);
    const int seconds = benchSeconds();
    std::string error;
    if (bench::tool("ffmpeg").empty() || bench::tool("ffprobe").empty() || bench::tool("xdotool").empty())
        return state.SkipWithError("ffmpeg, ffprobe and xdotool are needed");
    bench::BenchDesktop desktop(kSessionWidth, kSessionHeight);
    orviktest::PrivatePulseDaemon pulse;
    const std::string monitor = std::string(orviktest::PrivatePulseDaemon::sinkName) + ".monitor";
    std::string loaded;
    if (desktop.start(error) && desktop.startWindowManager(error) &&
        desktop.startMovingPicture(kSessionFps, error, kSessionWidth / 2) && pulse.start(error)) {
        if (orviktest::PrivatePulseDaemon::run("pactl", {"load-module", "module-sine-source",
                                                         std::string("source_name=") + kMicrophoneSource, "rate=48000",
                                                         "frequency=700"},
                                               loaded) != 0)
            error = "the 48 kHz microphone could not be loaded: " + loaded;
        else
            desktop.keepSinkLive(monitor, error);
    }
    const std::string microphone = error.empty() ? sourceDescription(kMicrophoneSource) : "";
    if (error.empty() && microphone.empty()) error = "pactl does not describe the microphone";
    if (!error.empty()) return state.SkipWithError(error.c_str());
    const fs::path folder = fs::temp_directory_path() / ("orvik-bench-record-session-" + std::to_string(::getpid()));
    fs::create_directories(folder);

    ::setenv("ORVIK_BENCH_PROJECT_FPS", std::to_string(kSessionFps).c_str(), 1);
    bench::PipedChild driver;
    std::string pending;
    pid_t app = 0;
    try {
        driver = bench::spawnClientDriver("screenbench.mjs");
        std::istringstream(expectLine(driver.output, pending, "ready ").substr(6)) >> app;
    } catch (const std::exception&) {
    }
    ::unsetenv("ORVIK_BENCH_PROJECT_FPS");
    if (app <= 0) {
        driver.end();
        return state.SkipWithError("the client could not open the project (see its errors)");
    }
    // The editor's window over the right half, beside the moving picture; it may map a moment
    // after the project answers.
    const std::string half = std::to_string(kSessionWidth / 2);
    bool placed = false;
    for (int attempt = 0; attempt < 40 && !placed; ++attempt) {
        placed = bench::runTimed({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(app), "--classname", "^orvik$",
                                  "windowsize", "%@",
                                  half, std::to_string(kSessionHeight), "windowmove", "%@", half, "0"})
                     .wall >= 0;
        if (!placed) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (!placed) std::printf("  the editor's window could not be placed (xdotool)\n");
    std::printf("application process %d on %s\n", int(app), desktop.display().c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const std::string rate = std::to_string(kSessionFps);
    std::vector<double> ratios, oursCpu, theirCpu, oursMs, theirMs, oursFrames, theirFrames;
    for (auto _ : state) {
        double spent = -1, frames = 0, fps = 0;
        int width = 0, height = 0;
        const double before = bench::processCpu(app);
        try {
            bench::writeAll(driver.input, "record " + std::to_string(seconds) + " audio " + microphone + "\n");
            std::istringstream(expectLine(driver.output, pending, "recorded ").substr(9)) >> width >> height >> fps >>
                frames >> spent;
        } catch (const std::exception&) {
            error = "the recording failed (see the client's errors)";
            break;
        }
        const double ours = spent >= 0 ? spent : bench::processCpu(app) - before;
        // The landed clip's preview and thumbnails run on the same cores: ffmpeg starts once the
        // application is quiet again, a minute at most.
        for (int look = 0; look < 120; ++look) {
            const double at = bench::processCpu(app);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (bench::processCpu(app) - at < 0.05) break;
        }
        const fs::path movie = folder / "reference.mov";
        const fs::path voice = folder / "microphone.m4a";
        const bench::ChildTimes theirs = bench::runTimed(
            {"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-progress", "file:" + (folder / "progress.log").string(),
             "-y", "-thread_queue_size", "128", "-f", "x11grab", "-framerate", rate, "-video_size",
             std::to_string(kSessionWidth) + "x" + std::to_string(kSessionHeight), "-i", desktop.display(),
             "-thread_queue_size", "128", "-f", "pulse", "-fragment_size", "1920", "-i", monitor, "-thread_queue_size",
             "128", "-f", "pulse", "-fragment_size", "960", "-i", kMicrophoneSource,
             "-t", std::to_string(seconds), "-map", "0:v", "-map", "1:a", "-vf", "scale=out_color_matrix=bt709:out_range=tv",
             "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-bf", "0", "-g", rate, "-keyint_min", rate,
             "-forced-idr", "1", "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
             "bt709", "-color_range", "tv", "-c:a", "aac", "-b:a", "192k", "-ar", "48000", "-ac", "2", "-movflags",
             "frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "500000", "-f", "mov",
             "file:" + movie.string(), "-map", "2:a", "-t", std::to_string(seconds), "-c:a", "aac", "-b:a", "192k", "-ar",
             "48000", "-ac", "1", "-f", "ipod", "file:" + voice.string()},
            false);
        if (theirs.wall < 0) {
            error = "ffmpeg x11grab with pulse failed";
            break;
        }
        const double their = probedFrames(movie);
        // Pictures ffmpeg repeated because none came in time, and those it dropped.
        std::ifstream progress(folder / "progress.log");
        const std::string said((std::istreambuf_iterator<char>(progress)), std::istreambuf_iterator<char>());
        const auto lastCount = [&said](const std::string& key) {
            const auto at = said.rfind(key + "=");
            return at == std::string::npos ? 0.0 : std::atof(said.c_str() + at + key.size() + 1);
        };
        const double repeated = lastCount("dup_frames"), dropped = lastCount("drop_frames");
        const double oursPerFrame = frames > 0 ? ours / frames : 0, theirPerFrame = their > 0 ? theirs.cpu / their : 0;
        ratios.push_back(theirs.cpu > 0 ? ours / theirs.cpu : 0);
        oursCpu.push_back(ours);
        theirCpu.push_back(theirs.cpu);
        oursMs.push_back(oursPerFrame * 1000);
        theirMs.push_back(theirPerFrame * 1000);
        oursFrames.push_back(frames);
        theirFrames.push_back(their);
        std::printf("round %zu: ours %.2f s CPU, %dx%d at %.2f fps, %.0f frames, %.1f ms a frame | ffmpeg %.2f s CPU, "
                    "%.0f frames (%.0f repeated, %.0f dropped), %.1f ms a frame | CPU ours/ffmpeg %.2f\n",
                    ratios.size(), ours, width, height, fps, frames, oursPerFrame * 1000, theirs.cpu, their, repeated,
                    dropped, theirPerFrame * 1000, ratios.back());
        std::fflush(stdout);
    }
    driver.end();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (!error.empty()) return state.SkipWithError(error.c_str());
    using bench::spread;
    const bench::Spread r = spread(ratios), oc = spread(oursCpu), tc = spread(theirCpu), om = spread(oursMs),
                        tm = spread(theirMs), of = spread(oursFrames), tf = spread(theirFrames);
    state.counters["seconds"] = seconds;
    state.counters["ours_cpu_s"] = oc.middle;
    state.counters["ffmpeg_cpu_s"] = tc.middle;
    state.counters["ours_ms_per_frame"] = om.middle;
    state.counters["ffmpeg_ms_per_frame"] = tm.middle;
    state.counters["ours_over_ffmpeg_cpu"] = r.middle;
    std::printf("over %zu rounds (min / median / max):\n", ratios.size());
    std::printf("  ours:   %.2f / %.2f / %.2f s CPU, %.1f / %.1f / %.1f ms a frame, %.0f / %.0f / %.0f frames\n", oc.low,
                oc.middle, oc.high, om.low, om.middle, om.high, of.low, of.middle, of.high);
    std::printf("  ffmpeg: %.2f / %.2f / %.2f s CPU, %.1f / %.1f / %.1f ms a frame, %.0f / %.0f / %.0f frames\n", tc.low,
                tc.middle, tc.high, tm.low, tm.middle, tm.high, tf.low, tf.middle, tf.high);
    std::printf("  CPU ours/ffmpeg: %.2f / %.2f / %.2f (goal: at most 1.1)\n", r.low, r.middle, r.high);
}
BENCHMARK(BM_RecordMovingScreenWithSoundBesideFFmpeg)->Unit(benchmark::kSecond)->Iterations(benchRounds());

}  // namespace

BENCHMARK_MAIN();
