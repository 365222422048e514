/*
 * Makes the small media files that tests read, by running ffmpeg on generated pictures and tones,
 * and runs outside tools for the tests. build makes the whole set once per process through
 * FixtureCache, which keeps finished files on disk under a hash of their recipe and holds a file
 * lock while it lives. cachedMedia puts single files into the same cache. Scripts and the oddly
 * named clip go into a temporary folder of the process, which is removed at exit, while the cache
 * stays for the next run.
 */
#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mediatest {

// Runs args[0], looked up on PATH, and collects its output until it closes the pipe. With
// withErrors, standard error goes into the same text. If the pipe or the start fails, the result
// keeps its default exit code.
ToolResult runTool(const std::vector<std::string>& args, bool withErrors) {
    ToolResult result;
    int fds[2];
    // Close-on-exec keeps the pipe out of tools started by other threads at the same moment. If
    // one of them held the write end, the read below would not end until that tool did. The copies
    // made on 1 and 2 lose the flag, so the child keeps those.
    if (::pipe2(fds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    if (withErrors) posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    // The call wants writable char pointers. They point into this copy, which must outlive the
    // call and must not grow once they are taken.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& s : copy) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's own write end has to be closed by now, or the read would never see the end.
    // Reading comes before waiting because a child that fills the pipe blocks until somebody reads
    // it.
    if (rc == 0) {
        char buf[8192];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<std::size_t>(n));
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A tool killed by a signal has no exit status and is reported as -1.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(fds[0]);
    return result;
}

std::filesystem::path ffmpegPath() { return "/usr/bin/ffmpeg"; }

// The stream closes at the end of its statement, so the script is complete before it is made
// executable. A second script of the same name replaces the first.
std::filesystem::path script(const std::string& name, const std::string& body) {
    std::filesystem::path p = fixtures().folder / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p;
}

namespace {

// The fixtures are made once per build tree and shared by every test process (ctest runs
// each test in a process of its own): a file keeps its own name (tests read it back) in a
// folder named by a hash of the command that makes it and of the ffmpeg that ran it, so a
// rerun reuses it and a change remakes it.
class FixtureCache {
public:
    // The lock lasts as long as the object. Each object opens the lock file anew, so a second one
    // made in the same process while the first lives would wait for ever.
    FixtureCache() : root_(std::filesystem::path(ORVIK_BINARY_DIR).parent_path() / "test-fixtures" / "media") {
        std::filesystem::create_directories(root_);
        // Close-on-exec also keeps the ffmpeg children from inheriting the lock.
        lock_ = ::open((root_ / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // Held while fixtures are looked at or made, so parallel tests never see half a file.
        if (lock_ >= 0) ::flock(lock_, LOCK_EX);
        std::error_code ec;
        auto exe = std::filesystem::canonical(ffmpegPath(), ec);
        struct stat st {};
        // Path, size and change time stand for the ffmpeg in use, so replacing the program changes
        // each hash.
        if (!ec && ::stat(exe.c_str(), &st) == 0)
            engine_ = exe.string() + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtime);
    }
    ~FixtureCache() {
        if (lock_ >= 0) ::close(lock_);  // releases the lock
    }
    // A copy would close the same descriptor a second time.
    FixtureCache(const FixtureCache&) = delete;
    FixtureCache& operator=(const FixtureCache&) = delete;

    // The file `name` made by `produce` into the path it is given, unless a file made by the
    // same `recipe` is there already.
    std::filesystem::path get(const std::string& name, const std::vector<std::string>& recipe,
                              const std::function<bool(const std::filesystem::path&)>& produce) {
        std::uint64_t h = 1469598103934665603ull;
        auto mix = [&](const std::string& s) {
            for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
            // Ends each part with a separator byte, so that "ab", "c" and "a", "bc" do not hash
            // alike.
            h = (h ^ 0x1F) * 1099511628211ull;
        };
        mix(engine_);
        for (const auto& part : recipe) mix(part);
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
        std::filesystem::path file = root_ / hex / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec) && std::filesystem::file_size(file, ec) > 0) return file;
        std::filesystem::create_directories(file.parent_path(), ec);
        // A run killed half way leaves only this name behind, which the check above ignores. The
        // rename within one folder then shows the finished file in a single step.
        std::filesystem::path temp = file.parent_path() / (".making-" + name);
        // The test is marked as failed but goes on, with a path where no file exists.
        if (!produce(temp)) {
            std::filesystem::remove(temp, ec);
            ADD_FAILURE() << "could not make fixture " << name;
            return file;
        }
        std::filesystem::rename(temp, file, ec);
        if (ec) ADD_FAILURE() << "could not keep fixture " << name << ": " << ec.message();
        return file;
    }

private:
    std::filesystem::path root_;
    int lock_ = -1;
    std::string engine_;
};

Fixtures build() {
    Fixtures f;
    // mkdtemp writes the chosen name over the X's, so it needs a string it may change.
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvik-media-XXXXXX").string();
    f.folder = ::mkdtemp(tmpl.data());
    FixtureCache cache;
    auto make = [&](const std::string& name, std::vector<std::string> args) {
        return cache.get(name, args, [&](const std::filesystem::path& out) {
            std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
            argv.insert(argv.end(), args.begin(), args.end());
            // The name's extension chooses the container; the temporary name keeps it.
            argv.push_back("-f");
            argv.push_back(name.substr(name.rfind('.') + 1) == "m4a" ? "ipod"
                           : name.substr(name.rfind('.') + 1) == "wav" ? "wav"
                           : name.substr(name.rfind('.') + 1) == "mkv" ? "matroska"
                           : name.substr(name.rfind('.') + 1) == "png" ? "image2"
                                                                       : "mp4");
            // The prefix makes ffmpeg take the rest as a path, even with a colon in it.
            argv.push_back("file:" + out.string());
            return runTool(argv).exitCode == 0;
        });
    };
    const std::vector<std::string> tone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    f.h264Audio = make("h264-audio.mp4", with(with({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=24:duration=1"}, tone),
                                              {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
                                               "aac", "-shortest"}));
    // Both sides are odd, which is why this one uses yuv444p: yuv420p halves the colour planes and
    // needs even sizes.
    f.h264Odd = make("h264-odd.mp4", {"-f", "lavfi", "-i", "testsrc2=size=161x91:rate=25:duration=1", "-c:v", "libx264",
                                      "-preset", "ultrafast", "-pix_fmt", "yuv444p"});
    f.hevcAudio = make("hevc-audio.mp4", with(with({"-f", "lavfi", "-i", "testsrc2=size=240x136:rate=30:duration=1"}, tone),
                                              {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                               "log-level=error", "-c:a", "aac", "-shortest"}));
    // Its path, hash included, is part of the recipe for the rotated clip, so a change here
    // remakes that one too.
    std::filesystem::path plain = make("plain.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=24:duration=1",
                                                     "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    f.rotated = make("rotated.mp4", {"-i", "file:" + plain.string(), "-c", "copy", "-metadata:s:v", "rotate=90"});
    // Of 60 frames it keeps 0 to 19 and then every third, 21 to 57: 33 frames, first 1/30 and
    // later 1/10 of a second apart.
    f.vfr = make("vfr.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=2", "-vf",
                             "select='lt(n\\,20)+not(mod(n\\,3))'", "-fps_mode", "vfr", "-c:v", "libx264", "-preset",
                             "ultrafast", "-pix_fmt", "yuv420p"});
    // The limit of 1000 exceeds the 120 frames and scene cuts are off, so key frames fall only at
    // 0, 2 and 10 seconds, which are frames 0, 20 and 100.
    f.gop = make("gop.mp4", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=12", "-c:v", "libx264",
                             "-preset", "ultrafast", "-x264-params", "keyint=1000:min-keyint=1000:scenecut=0",
                             "-force_key_frames", "0,2,10", "-pix_fmt", "yuv420p"});
    f.intra = make("intra.mp4", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=1", "-c:v", "mjpeg",
                                 "-q:v", "5"});
    f.audioOnly = make("audio-only.m4a", with(tone, {"-c:a", "aac"}));
    // One expression per channel, each with its own pitch so the channels can be told apart; the
    // fourth, at 60 Hz, is the low-frequency one.
    f.surround = make("surround.m4a",
                      {"-f", "lavfi", "-i",
                       "aevalsrc=0.1*sin(2*PI*300*t)|0.2*sin(2*PI*500*t)|0.3*sin(2*PI*700*t)|0.1*sin(2*PI*60*t)|"
                       "0.2*sin(2*PI*900*t)|0.3*sin(2*PI*1100*t):s=48000:c=5.1:d=1",
                       "-c:a", "aac"});
    f.mono44k = make("mono44k.wav", {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=1", "-c:a",
                                     "pcm_s16le"});
    f.ac3Mkv = make("ac3.mkv", with(with({"-f", "lavfi", "-i", "testsrc2=size=96x54:rate=24:duration=1"}, tone),
                                    {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "ac3",
                                     "-shortest"}));
    f.still = make("still.png", {"-f", "lavfi", "-i", "testsrc2=size=192x108", "-frames:v", "1"});
    // The code in write cannot be hashed, so the text in how stands for it and has to change
    // whenever write does.
    auto derived = [&](const std::string& name, const std::string& how,
                       const std::function<void(const std::filesystem::path&)> write) {
        return cache.get(name, {how, f.h264Audio.string()}, [&](const std::filesystem::path& out) {
            write(out);
            std::error_code ec;
            return std::filesystem::file_size(out, ec) > 0 && !ec;
        });
    };
    // The mp4 muxer puts its index at the end by default, so the first 30% holds media data
    // without it.
    f.truncated = derived("truncated.mp4", "first 30%", [&](const std::filesystem::path& out) {
        std::ifstream in(f.h264Audio, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(out, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() * 3 / 10));
    });
    // The odd name is the whole point of this one, so it lives in the process's own folder.
    f.oddName = f.folder / "-it's a \"clip\" ça 片.mp4";
    std::filesystem::copy_file(f.h264Audio, f.oddName);
    return f;
}

}  // namespace

std::filesystem::path cachedMedia(const std::string& name, const std::vector<std::string>& args) {
    FixtureCache cache;
    return cache.get(name, args, [&](const std::filesystem::path& out) {
        std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
        argv.insert(argv.end(), args.begin(), args.end());
        // The temporary name keeps the extension, which chooses the container.
        argv.push_back("file:" + out.string());
        return runTool(argv).exitCode == 0;
    });
}

const Fixtures& fixtures() {
    static Fixtures* made = [] {
        // Never deleted, so the exit handler can still read the folder's path from it.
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
