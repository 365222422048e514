// links: PlatformCapture
// Ten seconds of 1080p30 screen pictures and stereo sound through the recording writer, beside
// the ffmpeg executable encoding the same raw pictures and sound with the same settings
// (libx264 veryfast zerolatency, no B-frames, a keyframe a second, AAC 192 kb/s, fragmented
// QuickTime), in the same run. Reported: the processor seconds of each (ours from getrusage of
// this process, ffmpeg's from the child's) and their ratio.
#include "platform/capture/ScreenRecordingWriter.h"
#include "platform/capture/tests/PatientRecordingOutput.h"
#include "platform/capture/tests/SyntheticSamples.h"

#include "ChildTimes.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Encodes one shared set of synthetic pictures and sound twice per round, first in-process through
// the recording writer, then through a spawned ffmpeg that takes pictures on its standard input
// and sound from a file. Each side returns its processor time, wall time and a success flag, which
// the benchmark adds up and turns into per-round counters. The input must exist before either
// clock starts, and both movies stay in a temporary folder until their sizes have been read.
extern char** environ;

namespace fs = std::filesystem;
using namespace capturetest;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr int kSeconds = 10;
constexpr int kDistinctPictures = 30;  // a second of motion, repeated
constexpr int kBlock = 480;            // 10 ms of sound


struct Material {
    std::vector<CapturePicture> pictures;
    std::vector<CaptureSound> blocks;
};

// Built on the first call and kept for the life of the process, so both encoders read identical
// input and later calls cost nothing.
const Material& material() {
    static const Material m = [] {
        Material made;
        for (int i = 0; i < kDistinctPictures; ++i) made.pictures.push_back(movingPicture(kWidth, kHeight, i * 9));
        // Each block starts at the sample where the previous one ended, so the tone runs on
        // without a jump: block 3 starts at sample 1440. The factor 100 goes with 10 ms blocks,
        // giving 1000 for ten seconds.
        for (int b = 0; b < kSeconds * 100; ++b) made.blocks.push_back(sine(440, 48000, 2, int64_t{b} * kBlock, kBlock));
        return made;
    }();
    return m;
}

// Seconds of processor and wall time, and whether every picture was written.
struct Run {
    double cpu = 0;
    double wall = 0;
    bool ok = false;
};

// Feeds the writer in timestamp order as fast as it accepts samples, without waiting for real time
// to pass.
Run runOurs(const fs::path& movie) {
    const Material& m = material();
    const auto begin = std::chrono::steady_clock::now();
    const double cpu0 = bench::selfCpu();
    constexpr int64_t base = kSecond;
    bool ok = false;
    {
        ScreenRecordingWriter writer(movie, std::nullopt, kFps, true, kWidth, kHeight, patientEnvironment());
        writer.start();
        int frame = 0;
        for (int b = 0; b < kSeconds * 100; ++b) {
            const int64_t t = b * 10 * kMs;
            // Appends every picture due by this block's time before the block itself. Picture 1 is
            // due at 33.3 ms, so it goes in ahead of the block at 40 ms; picture 299, due at
            // 9966.7 ms, goes in ahead of the one at 9970 ms.
            while (frame < kSeconds * kFps && frame * kSecond / kFps <= t) {
                writer.append(screenSample(base + frame * kSecond / kFps, m.pictures[frame % kDistinctPictures]),
                              "screen", false);
                ++frame;
            }
            writer.append(soundSample(base + t, m.blocks[static_cast<size_t>(b)]), "audio", false);
        }
        const auto result = writer.finish(base + kSeconds * kSecond);
        ok = !result.isPartial && result.counters.written.at("screen") >= kSeconds * kFps &&
             result.counters.videoBackpressureDrops == 0;
    }
    // The writer's scope has closed by now, so the work of its destructor counts in both times.
    Run r;
    r.cpu = bench::selfCpu() - cpu0;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    r.ok = ok;
    return r;
}

// Loops because one write may take only part of the buffer. An interrupted call is retried; any
// other error, or a write of nothing, gives false.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

Run runFFmpeg(const fs::path& folder) {
    const Material& m = material();
    const fs::path sound = folder / "sound.f32";
    {
        // Standard input carries the pictures, so the sound needs a file. The inner scope closes
        // the stream, flushing it before ffmpeg starts.
        std::ofstream out(sound, std::ios::binary);
        for (const auto& b : m.blocks)
            out.write(reinterpret_cast<const char*>(b.samples.data()), static_cast<std::streamsize>(b.samples.size() * sizeof(float)));
    }
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string fps = std::to_string(kFps);
    std::vector<std::string> argv = {
        "ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", size, "-framerate", fps, "-i",
        "pipe:0", "-f", "f32le", "-ar", "48000", "-ac", "2", "-i", "file:" + sound.string(), "-map", "0:v", "-map",
        "1:a", "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-bf", "0", "-g", fps, "-keyint_min",
        fps, "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", "-ar", "48000", "-ac", "2", "-movflags",
        "frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "1000000", "-f", "mov",
        "file:" + (folder / "reference.mov").string()};
    // These pointers reach into the strings of argv, which must stay unchanged until the spawn.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    int pipeFds[2];
    // Close-on-exec keeps the pipe's write end out of ffmpeg; a copy held there would stop it from
    // ever seeing the end of its input. The duplicate made as standard input does not carry the
    // flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto begin = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[0]);
    if (rc != 0) {
        ::close(pipeFds[1]);
        return {};
    }
    bool fed = true;
    for (int frame = 0; frame < kSeconds * kFps && fed; ++frame) {
        const auto& p = m.pictures[static_cast<size_t>(frame % kDistinctPictures)];
        // ffmpeg cuts the raw stream into pictures by size alone, so each must supply exactly 1920
        // x 1080 x 4 = 8,294,400 bytes. A failed write ends the feeding, but the child is still
        // waited for below.
        fed = writeAll(pipeFds[1], p.bytes->data(), p.bytes->size());
    }
    ::close(pipeFds[1]);
    int status = 0;
    rusage usage{};
    // The write end must be closed before this wait, or ffmpeg would keep waiting for more
    // pictures. wait4 also hands back the resource usage of this one child.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    Run r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    r.cpu = bench::cpuSeconds(usage);
    r.ok = fed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

void BM_RecordingWriterBesideFFmpeg(benchmark::State& state) {
    ::signal(SIGPIPE, SIG_IGN);  // an ffmpeg that dies early must not take the benchmark with it
    const fs::path folder = fs::temp_directory_path() / ("orvik-bench-recording-writer-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // Generates the input ahead of the loop, keeping that cost out of the benchmark's own timing.
    material();
    double oursCpu = 0, theirsCpu = 0, oursWall = 0, theirsWall = 0;
    for (auto _ : state) {
        const Run ours = runOurs(folder / "ours.mov");
        const Run theirs = runFFmpeg(folder);
        if (!ours.ok) state.SkipWithError("the writer did not write every picture");
        if (!theirs.ok) state.SkipWithError("ffmpeg failed");
        oursCpu += ours.cpu;
        theirsCpu += theirs.cpu;
        oursWall += ours.wall;
        theirsWall += theirs.wall;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_cpu_s"] = oursCpu / n;
    state.counters["ffmpeg_cpu_s"] = theirsCpu / n;
    // Above 1 means the writer used more processor time: 6 s against 4 s gives 1.5.
    state.counters["ours_over_ffmpeg_cpu"] = theirsCpu > 0 ? oursCpu / theirsCpu : 0;
    state.counters["ours_wall_s"] = oursWall / n;
    state.counters["ffmpeg_wall_s"] = theirsWall / n;
    std::error_code ignored;
    // Sizes come from the last round's files, so they are read before the folder is removed.
    state.counters["ours_MB"] = static_cast<double>(fs::file_size(folder / "ours.mov", ignored)) / 1e6;
    state.counters["ffmpeg_MB"] = static_cast<double>(fs::file_size(folder / "reference.mov", ignored)) / 1e6;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_RecordingWriterBesideFFmpeg)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
