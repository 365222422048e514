/*
 * Runs real child processes through FFmpegProcess and checks what the caller gets back: progress
 * snapshots, a typed error with its text, and nothing left behind. Most tests go through
 * runPumping, which blocks a worker thread in run() while the main thread turns events so that
 * queued progress can arrive. Encodes of the fixtures use the installed ffmpeg; timeouts, signals,
 * pipes and error output are played by short shell commands. Cancel, time limit, cancel check and
 * the stream sinks are set on the process object before its run starts, except where a test
 * cancels during the run on purpose.
 */
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/tests/media/MediaFixtures.h"

#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "Tavlen/media/ffmpeg/Utf8Chunks.h"
#include "core/media/FFmpegCommand.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

QCoreApplication& app() {
    return mediatest::app();
}

// Counts the entries of /proc/self/fd, which include "." and ".." and the descriptor of the
// listing itself. These extras are the same in each call, so only the difference between two calls
// means anything.
int openDescriptors() {
    app();  // the application's own descriptors are not the run's
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

// True for a running child and also for a finished one that nobody had waited for, so a false
// result proves that the run reaped its child. Only ECHILD counts as "none".
bool hasChildren() {
    int status;
    return ::waitpid(-1, &status, WNOHANG) != -1 || errno != ECHILD;
}

// Runs on a worker thread while the main thread serves the queued progress deliveries.
struct Outcome {
    std::optional<FFmpegProcessError> error;
    std::vector<FFmpegProgress> progress;
};

// Returns the error as a value, so that tests can inspect it after the worker has ended. The
// process is passed by reference because tests configure it first and may cancel it from a
// callback or another thread.
Outcome runPumping(FFmpegProcess& process, const fs::path& exe, std::vector<std::string> args,
                   std::function<void(const FFmpegProgress&)> alsoOnProgress = {},
                   std::optional<fs::path> cwd = std::nullopt) {
    app();
    Outcome out;
    // run() blocks until the child is done, so it needs a thread of its own. On the main thread
    // nobody would deliver the queued snapshots meanwhile.
    auto done = std::async(std::launch::async, [&] {
        try {
            process.run(exe, args, cwd, [&](const FFmpegProgress& p) {
                out.progress.push_back(p);
                if (alsoOnProgress) alsoOnProgress(p);
            });
        } catch (const FFmpegProcessError& e) {
            out.error = e;
        }
    });
    // Waits in steps of 5 ms, so that events are served between two looks at the worker.
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    // Passes on any exception other than FFmpegProcessError, which then fails the test. It also
    // makes the error written by the worker visible here before it is read.
    done.get();
    QCoreApplication::processEvents();  // snapshots posted just before the end
    return out;
}

}  // namespace

TEST(FFmpegProcess, RealEncodeReportsMonotonicProgressToTheEnd) {
    fs::path out = mediatest::fixtures().folder / "encoded.mp4";
    FFmpegCommand cmd;
    cmd.inputPath = mediatest::fixtures().oddName.string();
    cmd.outputPath = out.string();
    cmd.mode = FFmpegCommand::Encode{};
    cmd.hasAudio = true;
    cmd.audioCanCopy = true;
    cmd.settings.preset = EncodePreset::veryfast;
    cmd.settings.resolution = ResolutionLimit::sd480;
    FFmpegProcess process;
    // Taken before the run and compared afterwards, so a pipe end that the run failed to close
    // shows up as a higher count.
    int before = openDescriptors();
    Outcome o = runPumping(process, mediatest::ffmpegPath(), FFmpegArgumentBuilder::arguments(cmd));
    ASSERT_FALSE(o.error) << o.error->what();
    ASSERT_FALSE(o.progress.empty());
    for (std::size_t i = 1; i < o.progress.size(); ++i) {
        // A snapshot without a value counts as 0, so a gap after a real value also fails as a step
        // backwards.
        EXPECT_GE(o.progress[i].outTimeSeconds.value_or(0), o.progress[i - 1].outTimeSeconds.value_or(0));
        EXPECT_GE(o.progress[i].totalSize.value_or(0), o.progress[i - 1].totalSize.value_or(0));
    }
    EXPECT_TRUE(o.progress.back().finished);
    // The source lasts about one second, so the last snapshot has to reach its end and not merely
    // report that it finished.
    EXPECT_NEAR(o.progress.back().outTimeSeconds.value_or(0), 1.0, 0.1);
    EXPECT_EQ(o.progress.back().fraction(1.0).value_or(0) > 0.9, true);
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_FALSE(hasChildren());

    // ffprobe judges the file itself: H.264 at the source's 24 fps and size (under the 480
    // cap), the AAC audio copied, about a second long, and not an empty shell.
    mediatest::ToolResult probe = mediatest::runTool(
        {"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height,r_frame_rate",
         "-show_entries", "format=duration,size", "-of", "default=noprint_wrappers=1", "file:" + out.string()});
    ASSERT_EQ(probe.exitCode, 0) << probe.out;
    const char* expected[] = {"codec_name=h264", "codec_type=video", "width=320", "height=240",
                              "r_frame_rate=24/1", "codec_name=aac", "codec_type=audio"};
    for (const char* line : expected) EXPECT_NE(probe.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << probe.out;
    std::size_t at = probe.out.find("duration=");
    ASSERT_NE(at, std::string::npos) << probe.out;
    // Skips the 9 characters of "duration="; stod stops at the line end. The "size=" below is
    // skipped by its 5 characters in the same way.
    EXPECT_NEAR(std::stod(probe.out.substr(at + 9)), 1.0, 0.1);
    at = probe.out.find("size=");
    ASSERT_NE(at, std::string::npos) << probe.out;
    EXPECT_GT(std::stoll(probe.out.substr(at + 5)), 5000) << "a second of 320x240 test picture";
    EXPECT_EQ(static_cast<long long>(fs::file_size(out)), std::stoll(probe.out.substr(at + 5)));
}

TEST(FFmpegProcess, BadInputFailsWithFFmpegsOwnMessage) {
    FFmpegCommand cmd;
    cmd.inputPath = mediatest::fixtures().truncated.string();
    cmd.outputPath = (mediatest::fixtures().folder / "never.mp4").string();
    cmd.mode = FFmpegCommand::Encode{};
    FFmpegProcess process;
    Outcome o = runPumping(process, mediatest::ffmpegPath(), FFmpegArgumentBuilder::arguments(cmd));
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->kind(), FFmpegProcessError::Kind::exited);
    EXPECT_NE(o.error->exitCode(), 0);
    // The message has to come from ffmpeg's own error output, which names the input file. A
    // general text about the exit code would not contain it.
    EXPECT_NE(std::string(o.error->what()).find("truncated.mp4"), std::string::npos) << o.error->what();
    EXPECT_EQ(o.error->errorDescription(), o.error->text());
}

TEST(FFmpegProcess, CancelEndsALongEncode) {
    fs::path out = mediatest::fixtures().folder / "cancelled.mp4";
    FFmpegProcess process;
    int before = openDescriptors();
    // Sixty seconds of generated picture keep the encoder busy long enough for the first snapshot
    // to arrive in the middle of the work. Its callback cancels while the worker is still inside
    // run(), and later snapshots simply cancel again.
    Outcome o = runPumping(process, mediatest::ffmpegPath(),
                           {"-hide_banner", "-nostdin", "-y", "-loglevel", "error", "-progress", "pipe:1",
                            "-stats_period", "0.1", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=60",
                            "-c:v", "libx264", "-preset", "medium", "file:" + out.string()},
                           [&](const FFmpegProgress&) { process.cancel(); });
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->kind(), FFmpegProcessError::Kind::cancelled);
    EXPECT_STREQ(o.error->what(), "Cancelled.");
    // ffmpeg stops early (it still closes its output and reports the end of its work).
    EXPECT_LT(o.progress.back().outTimeSeconds.value_or(0), 59.0);
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_FALSE(hasChildren());
}

TEST(FFmpegProcess, CancelBeforeRunStartsAndStopsTheChild) {
    FFmpegProcess process;
    // The request is made while there is no child yet, so the object has to remember it. If run()
    // cleared it at the start, the sleep would last its full 30 seconds and end without an error.
    process.cancel();
    Outcome o = runPumping(process, "/bin/sh", {"-c", "exec sleep 30"});
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->kind(), FFmpegProcessError::Kind::cancelled);
    EXPECT_FALSE(hasChildren());
}

// ffmpeg flushes its encoders on SIGTERM, for seconds with a slow preset; a cancelled run
// does not wait for a child that goes on after it.
TEST(FFmpegProcess, CancelEndsAChildThatIgnoresSIGTERM) {
    fs::path ready = mediatest::fixtures().folder / "ignores-term.ready";
    // A file left by an earlier run would make the canceller fire before this child has set its
    // trap, and SIGTERM would then end it the easy way.
    fs::remove(ready);
    FFmpegProcess process;
    const auto start = std::chrono::steady_clock::now();
    // Waits for the child's sign that it now ignores SIGTERM. The 20 second cap lets the thread
    // cancel and end even if the file never appears, so get() below cannot hang.
    auto canceller = std::async(std::launch::async, [&] {
        while (!fs::exists(ready) && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        process.cancel();
    });
    // The file path is passed as $0, and the file is created only after the trap is in place. The
    // loop runs 300 times 0.1 s, about 30 seconds, so ending in under 20 shows that the child was
    // killed and did not finish by itself.
    Outcome o = runPumping(process, "/bin/sh",
                           {"-c", "trap '' TERM; : > \"$0\"; i=0; while [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done",
                            ready.string()});
    canceller.get();
    ASSERT_TRUE(fs::exists(ready));
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->kind(), FFmpegProcessError::Kind::cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(hasChildren());
}

TEST(FFmpegProcess, ErrorTailKeepsTheLastTwelveLines) {
    struct Case {
        const char* body;
        std::string expected;
    };
    std::string last12;
    // Twelve lines, 89 to 100, joined by line ends with none after the last. The script writes
    // each with blanks around it and an empty line after it, so the match shows that lines are
    // trimmed and empty ones not counted.
    for (int i = 89; i <= 100; ++i) last12 += (last12.empty() ? "" : "\n") + std::string("line ") + std::to_string(i);
    const Case cases[] = {
        {"i=1; while [ $i -le 100 ]; do echo \"  line $i \" >&2; echo >&2; i=$((i+1)); done; exit 1", last12},
        {"printf 'first\\nno newline at end' >&2; exit 3", "first\nno newline at end"},
        {"exit 1", "ffmpeg exited with code 1."},
        {"printf '\\377\\376 bad bytes\\n' >&2; exit 2", "ffmpeg exited with code 2."},
    };
    for (const auto& c : cases) {
        FFmpegProcess process;
        // The other bodies cover a last line without a line end, which still counts, and two cases
        // that fall back to the exit code: no error output at all, and output that is not valid
        // UTF-8.
        Outcome o = runPumping(process, mediatest::script("tail.sh", c.body), {});
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->kind(), FFmpegProcessError::Kind::exited);
        EXPECT_EQ(o.error->errorDescription(), c.expected) << c.body;
    }
}

TEST(FFmpegProcess, HugeErrorOutputStaysBounded) {
    // 8 MB on standard error, most of it one endless line; the run neither blocks nor keeps it.
    FFmpegProcess process;
    Outcome o = runPumping(process, "/bin/sh",
                           {"-c", "head -c 8000000 /dev/zero | tr '\\0' x >&2; echo >&2; echo the end >&2; exit 1"});
    ASSERT_TRUE(o.error);
    std::string tail = o.error->errorDescription();
    // At most twelve lines, each cut to the limit, plus one line end each. The 8,000,000 bytes
    // would break this bound if the endless line were kept whole.
    EXPECT_LE(tail.size(), 12 * (StderrBuffer::kMaxLineBytes + 1));
    // Eight characters: the line end and "the end". The last line must survive even though the one
    // before it was far too long.
    EXPECT_EQ(tail.substr(tail.size() - 8), "\nthe end");
}

TEST(FFmpegProcess, LaunchFailuresAndSignals) {
    {
        FFmpegProcess process;
        Outcome o = runPumping(process, "/nonexistent/ffmpeg", {"-version"});
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->kind(), FFmpegProcessError::Kind::launchFailed);
        // The reason the system gave for the failed start must reach the caller, which tells a
        // missing program from one that ran and failed.
        EXPECT_STREQ(o.error->what(), "Could not start ffmpeg: No such file or directory");
    }
    {
        fs::path text = mediatest::fixtures().folder / "not-a-program.txt";
        // The file exists but has no permission to execute, so the start fails for another reason
        // than the missing path above. Only the kind is checked here.
        std::ofstream(text) << "hello";
        FFmpegProcess process;
        Outcome o = runPumping(process, text, {});
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->kind(), FFmpegProcessError::Kind::launchFailed);
    }
    {
        FFmpegProcess process;
        // The shell kills itself, so nobody asked for the end. It must be reported neither as a
        // cancel nor as an ordinary exit code.
        Outcome o = runPumping(process, "/bin/sh", {"-c", "kill -9 $$"});
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->kind(), FFmpegProcessError::Kind::killedBySystem);
        EXPECT_STREQ(o.error->what(), "ffmpeg was stopped by the system (signal 9).");
    }
    EXPECT_FALSE(hasChildren());
}

TEST(FFmpegProcess, ArgumentsNeverReachAShell) {
    // Each argument arrives as it was given, whatever it holds.
    fs::path out = mediatest::fixtures().folder / "argv.txt";
    // The shell here is the program being run, and its script only prints what it received. The
    // path after the script becomes $0, and the five arguments that follow become "$@", one output
    // line each. Had a second shell read them on the way, the quotes would be gone and the touch
    // would have left its file.
    std::vector<std::string> args = {"-c", "printf '%s\\n' \"$@\" > \"$0\"", out.string(), "$(touch /tmp/pwned)",
                                     "; rm -rf /", "-i", "a b\"c'", "片"};
    FFmpegProcess process;
    Outcome o = runPumping(process, "/bin/sh", args);
    ASSERT_FALSE(o.error);
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "$(touch /tmp/pwned)\n; rm -rf /\n-i\na b\"c'\n片\n");
    EXPECT_FALSE(fs::exists("/tmp/pwned"));
}

TEST(FFmpegProcess, ProgressChunksAndWorkingDirectory) {
    // A block split across writes is delivered once, when it completes; no callback is needed
    // for standard output to be read to its end.
    fs::path dir = mediatest::fixtures().folder;
    // The word "continue" is cut in two with a pause between, so it arrives in separate reads.
    // Treating "progress=cont" as a whole line would give a wrong or an extra snapshot, and the
    // count of 2 would fail.
    fs::path s = mediatest::script("progress.sh",
                        "printf 'frame=1\\nprogress=cont'; sleep 0.2; printf 'inue\\n'; sleep 0.2; "
                        "printf 'frame=2\\nprogress=end\\n'; pwd > cwd.txt");
    FFmpegProcess process;
    Outcome o = runPumping(process, s, {}, {}, dir);
    ASSERT_FALSE(o.error);
    ASSERT_EQ(o.progress.size(), 2u);
    EXPECT_EQ(o.progress[0].frame, 1);
    EXPECT_EQ(o.progress[1].frame, 2);
    EXPECT_TRUE(o.progress[1].finished);
    std::ifstream cwd(dir / "cwd.txt");
    std::string line;
    std::getline(cwd, line);
    EXPECT_EQ(fs::path(line), dir);

    // Called directly on the main thread with no callback, so no events are turned during the run.
    // It must still drain standard output and return.
    FFmpegProcess quiet;
    app();
    EXPECT_NO_THROW(quiet.run(s, {}, dir, nullptr));
}

TEST(Utf8Chunks, CharacterSplitAcrossReadsIsCarriedOver) {
    Utf8Chunks utf8;
    // 0xC3 is the first byte of a two-byte character. It is held back, and the next call puts it
    // in front of 0xA9 to give the whole character "é".
    EXPECT_EQ(utf8.decode("caf\xC3"), "caf");
    EXPECT_EQ(utf8.decode("\xA9 ok"), "\xC3\xA9 ok");
    EXPECT_FALSE(utf8.decode("bad \xFF byte"));
    EXPECT_FALSE(utf8.decode("\xED\xA0\x80"));  // an encoded surrogate is not UTF-8
    // Two pieces were refused just before, and this one decodes as usual, so a failure leaves no
    // bytes behind to spoil the next call.
    EXPECT_EQ(utf8.decode("fine"), "fine");
}

TEST(FFmpegProcess, TimeLimitEndsStuckRunsAndTheirPipes) {
    using namespace std::chrono;
    // "error" is empty where the run has to succeed, and "within" is the longest it may take in
    // all. For the child that ignores SIGTERM, 300 ms plus the two seconds of grace make about 2.3
    // s, well under its 4.5 s.
    struct Case {
        const char* what;
        std::string body;
        milliseconds limit;
        std::optional<FFmpegProcessError::Kind> error;
        milliseconds within;
    };
    fs::path bgPid = mediatest::fixtures().folder / "bg.pid";
    const Case cases[] = {
        {"sleeps", "exec sleep 30", milliseconds(300), FFmpegProcessError::Kind::timedOut, milliseconds(2000)},
        // SIGTERM is ignored: SIGKILL follows two seconds later.
        {"ignores SIGTERM", "trap '' TERM; while :; do sleep 0.05; done", milliseconds(300),
         FFmpegProcessError::Kind::timedOut, milliseconds(4500)},
        // The child is done but a grandchild keeps the pipes open: the run still returns.
        {"grandchild holds the pipes", "sleep 30 & echo $! > '" + bgPid.string() + "'; exit 0", milliseconds(300),
         std::nullopt, milliseconds(3000)},
        {"finishes in time", "echo fine >&2; exit 0", milliseconds(5000), std::nullopt, milliseconds(2000)},
        {"fails in time", "echo broken >&2; exit 4", milliseconds(5000), FFmpegProcessError::Kind::exited,
         milliseconds(2000)},
    };
    for (const Case& c : cases) {
        FFmpegProcess process;
        process.setTimeLimit(c.limit);
        auto start = steady_clock::now();
        Outcome o = runPumping(process, "/bin/sh", {"-c", c.body});
        auto took = duration_cast<milliseconds>(steady_clock::now() - start);
        EXPECT_LT(took, c.within) << c.what;
        // Puts "no error" and the error's kind into one optional, so that a single comparison
        // covers both sorts of case.
        EXPECT_EQ(o.error ? std::optional(o.error->kind()) : std::nullopt, c.error) << c.what;
        if (o.error && o.error->kind() == FFmpegProcessError::Kind::timedOut) {
            // The limit was 300 ms, yet the text says 1 s: a part of a second is not shown as 0.
            EXPECT_STREQ(o.error->what(), "ffmpeg took longer than 1 s and was stopped.") << c.what;
        }
    }
    pid_t bg = 0;
    std::ifstream(bgPid) >> bg;
    // Ends the grandchild that the third case left asleep. The test above zero matters, because
    // kill with pid 0 would signal the whole process group of the test.
    if (bg > 0) ::kill(bg, SIGKILL);
    EXPECT_FALSE(hasChildren());
}

TEST(FFmpegProcess, CancelCheckIsAskedWhileTheChildRuns) {
    auto start = std::chrono::steady_clock::now();
    FFmpegProcess process;
    // The child writes nothing and never exits in time, so the check has to be asked on a timer
    // and not only when output arrives. It turns true after 200 ms.
    process.setCancelCheck([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(200); });
    Outcome o = runPumping(process, "/bin/sh", {"-c", "exec sleep 30"});
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->kind(), FFmpegProcessError::Kind::cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(hasChildren());
}

TEST(FFmpegProcess, StandardErrorSinkSeesEverythingTheTailDrops) {
    std::string seen;
    FFmpegProcess process;
    // Gets the raw pieces as they are read, cut at no particular place, so the test compares the
    // joined text and not the single calls.
    process.setStandardErrorSink([&](std::string_view chunk) { seen.append(chunk); });
    Outcome o = runPumping(process, "/bin/sh", {"-c", "i=1; while [ $i -le 100 ]; do echo line $i >&2; i=$((i+1)); done; exit 1"});
    ASSERT_TRUE(o.error);
    std::string expected;
    for (int i = 1; i <= 100; ++i) expected += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(o.error->text().substr(0, 8), "line 89\n");
}

// Whatever this process ignores, blocks or keeps open, a child starts clean.
TEST(FFmpegProcess, ChildrenStartWithDefaultSignalsAndOnlyTheirPipes) {
    // A child inherits ignored signals and the blocked mask even through exec, so the run has to
    // reset both. The old settings are kept here and put back right after the run, before the
    // checks that could leave the test early.
    struct sigaction ignore {}, oldPipe {}, oldHup {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &oldPipe);
    ::sigaction(SIGHUP, &ignore, &oldHup);
    sigset_t block, oldMask;
    sigemptyset(&block);
    // Blocked before runPumping starts its worker thread, which takes over the mask of the thread
    // that creates it. So the thread that launches the child has SIGUSR1 blocked as well.
    sigaddset(&block, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &block, &oldMask);
    int leaked = ::open("/dev/null", O_RDONLY);  // no close-on-exec
    ASSERT_GE(leaked, 3);

    fs::path out = mediatest::fixtures().folder / "child-state.txt";
    FFmpegProcess process;
    Outcome o = runPumping(process, "/bin/sh",
                           {"-c", "grep -E '^Sig(Ign|Blk):' /proc/self/status > \"$0\"; ls /proc/self/fd >> \"$0\"",
                            out.string()});
    ::close(leaked);
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGPIPE, &oldPipe, nullptr);
    ::sigaction(SIGHUP, &oldHup, nullptr);
    ASSERT_FALSE(o.error) << o.error->what();
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The classic signals 1 to 31 (glibc keeps 32 and 33 for itself).
    auto mask = [&](const char* key) {
        // Each key is 8 characters long with its colon and tab, and 16 hex digits follow. Signal n
        // is bit n-1, so the mask 0x7FFFFFFF keeps signals 1 to 31. A missing key gives all ones,
        // so the comparison with 0 fails instead of passing unnoticed.
        std::size_t at = text.find(key);
        return at == std::string::npos ? ~0ull : std::stoull(text.substr(at + 8, 16), nullptr, 16) & 0x7FFFFFFFull;
    };
    EXPECT_EQ(mask("SigBlk:\t"), 0u) << text;
    EXPECT_EQ(mask("SigIgn:\t"), 0u) << text;
    // 0, 1, 2 and the descriptor ls itself opens for the listing.
    std::istringstream fds(text.substr(text.find('\n', text.find("SigIgn")) + 1));
    std::vector<int> open;
    for (int fd; fds >> fd;) open.push_back(fd);
    EXPECT_LE(open.size(), 4u) << text;
    // If the extra descriptor had been inherited, ls would have had to take a higher number for
    // its own listing. Either the count or this bound would then fail.
    for (int fd : open) EXPECT_TRUE(fd <= 3) << "descriptor " << fd << " leaked into the child";
}

TEST(FFmpegProcess, CancelledRunIsNotHeldByAGrandchildsPipe) {
    fs::path bgPid = mediatest::fixtures().folder / "bg-cancel.pid";
    FFmpegProcess process;
    auto start = std::chrono::steady_clock::now();
    process.setCancelCheck([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(200); });
    // Both the child and the grandchild hold the pipes. Cancelling ends only the exec'd sleep, so
    // a run that waited for the end of the output would last the full 30 seconds.
    Outcome o = runPumping(process, "/bin/sh", {"-c", "sleep 30 & echo $! > '" + bgPid.string() + "'; exec sleep 30"});
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->kind(), FFmpegProcessError::Kind::cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    pid_t bg = 0;
    std::ifstream(bgPid) >> bg;
    if (bg > 0) ::kill(bg, SIGKILL);
}

// A child that reads its input as it arrives answers each piece while the feed stays open, and
// one that never reads its input neither blocks nor breaks the run.
TEST(FFmpegProcess, StandardInputReachesTheChildWhileItRuns) {
    FFmpegProcess run;
    // Shared between the feeder thread, which writes and closes it, and the run, which passes its
    // content on to the child.
    auto input = std::make_shared<ChildInput>();
    std::mutex lock;
    std::string output;
    run.setStandardInput(input);
    run.setStandardOutputSink([&](std::string_view chunk) {
        // The feeder thread searches the same string while output is still being added, so both
        // sides take the lock.
        std::lock_guard g(lock);
        output.append(chunk);
    });
    run.setTimeLimit(std::chrono::seconds(20));
    std::thread feeder([&] {
        input->write("first\n");
        for (int i = 0; i < 2000; ++i) {
            std::lock_guard g(lock);
            if (output.find("first") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // More than a Linux pipe holds by default (64 KiB), so it cannot go through in one write.
        // The run has to feed the input and read cat's answer in turn, or both sides would wait
        // for each other.
        std::string rest(200000, 'x');
        rest += "\nlast\n";
        input->write(rest);
        // cat ends only when its input does. Without this the run would go on until the 20 second
        // limit and fail.
        input->close();
    });
    run.run("/bin/cat", {}, std::nullopt, {});
    feeder.join();
    std::string expected = "first\n";
    expected.append(200000, 'x');
    expected += "\nlast\n";
    EXPECT_EQ(output, expected);

    FFmpegProcess deaf;
    auto ignored = std::make_shared<ChildInput>();
    // One MiB is waiting before the child even starts, and /bin/true exits without reading it. The
    // run must neither wait for room in the pipe nor take the broken pipe for a failure.
    ignored->write(std::string(1 << 20, 'y'));
    deaf.setStandardInput(ignored);
    deaf.setTimeLimit(std::chrono::seconds(20));
    EXPECT_NO_THROW(deaf.run("/bin/true", {}, std::nullopt, {}));
}
