#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mediatest {

ToolResult runTool(const std::vector<std::string>& args) {
    ToolResult result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& s : copy) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc == 0) {
        char buf[8192];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<std::size_t>(n));
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(fds[0]);
    return result;
}

std::filesystem::path ffmpegPath() { return "/usr/bin/ffmpeg"; }

namespace {

void make(const std::filesystem::path& out, std::vector<std::string> args) {
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(out.string());
    ToolResult r = runTool(argv);
    if (r.exitCode != 0) ADD_FAILURE() << "could not make fixture " << out;
}

Fixtures build() {
    Fixtures f;
    char tmpl[] = "/tmp/orvik-media-XXXXXX";
    f.folder = ::mkdtemp(tmpl);
    auto p = [&](const char* name) { return f.folder / name; };
    const std::vector<std::string> tone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    f.h264Audio = p("h264-audio.mp4");
    make(f.h264Audio, with(with({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=24:duration=1"}, tone),
                           {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}));
    f.h264Odd = p("h264-odd.mp4");
    make(f.h264Odd, {"-f", "lavfi", "-i", "testsrc2=size=161x91:rate=25:duration=1", "-c:v", "libx264", "-preset",
                     "ultrafast", "-pix_fmt", "yuv444p"});
    f.hevcAudio = p("hevc-audio.mp4");
    make(f.hevcAudio, with(with({"-f", "lavfi", "-i", "testsrc2=size=240x136:rate=30:duration=1"}, tone),
                           {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error", "-c:a",
                            "aac", "-shortest"}));
    std::filesystem::path plain = p("plain.mp4");
    make(plain, {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=24:duration=1", "-c:v", "libx264", "-preset",
                 "ultrafast", "-pix_fmt", "yuv420p"});
    f.rotated = p("rotated.mp4");
    make(f.rotated, {"-i", "file:" + plain.string(), "-c", "copy", "-metadata:s:v", "rotate=90"});
    f.vfr = p("vfr.mp4");
    make(f.vfr, {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=2", "-vf",
                 "select='lt(n\\,20)+not(mod(n\\,3))'", "-fps_mode", "vfr", "-c:v", "libx264", "-preset", "ultrafast",
                 "-pix_fmt", "yuv420p"});
    f.gop = p("gop.mp4");
    make(f.gop, {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=12", "-c:v", "libx264", "-preset",
                 "ultrafast", "-x264-params", "keyint=1000:min-keyint=1000:scenecut=0", "-force_key_frames", "0,2,10",
                 "-pix_fmt", "yuv420p"});
    f.intra = p("intra.mp4");
    make(f.intra, {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=1", "-c:v", "mjpeg", "-q:v", "5"});
    f.audioOnly = p("audio-only.m4a");
    make(f.audioOnly, with(tone, {"-c:a", "aac"}));
    f.ac3Mkv = p("ac3.mkv");
    make(f.ac3Mkv, with(with({"-f", "lavfi", "-i", "testsrc2=size=96x54:rate=24:duration=1"}, tone),
                        {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "ac3", "-shortest"}));
    f.still = p("still.png");
    make(f.still, {"-f", "lavfi", "-i", "testsrc2=size=192x108", "-frames:v", "1"});
    f.truncated = p("truncated.mp4");
    {
        std::ifstream in(f.h264Audio, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(f.truncated, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() * 3 / 10));
    }
    f.oddName = p("-it's a \"clip\" ça 片.mp4");
    std::filesystem::copy_file(f.h264Audio, f.oddName);
    return f;
}

}  // namespace

const Fixtures& fixtures() {
    static Fixtures* made = [] {
        auto* f = new Fixtures(build());
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(fixtures().folder, ec);
        });
        return f;
    }();
    return *made;
}

}  // namespace mediatest
