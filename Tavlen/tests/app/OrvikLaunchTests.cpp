// The real orvik under Xvfb: it starts, opens a project from its command line, takes a second
// launch's file over, and quits on SIGTERM removing its socket; ended at once by the benchmark,
// it leaves nothing behind; and a second launch's subtitle file reaches the open Burn In tool.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/Uuid.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <thread>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

fs::path onPath(const std::string& tool) {
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (fs::exists(fs::path(folder) / tool)) return fs::path(folder) / tool;
    return tool;
}

bool eventually(const std::function<bool()>& done, int seconds = 15) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The exit status once the child ended within the time, else nothing.
std::optional<int> exitStatus(pid_t pid, int seconds = 15) {
    int status = 0;
    std::optional<int> result;
    eventually([&] {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return r != 0;
    }, seconds);
    return result;
}

struct Child {
    pid_t pid = -1;
    ~Child() {
        if (pid > 0 && ::kill(pid, 0) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

pid_t spawn(const fs::path& exe, const std::vector<std::string>& args, int out = -1, int err = -1) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = -1;
    const int rc = FFmpegProcess::spawnChild(exe, args, std::nullopt, out >= 0 ? out : null, err >= 0 ? err : null, pid);
    ::close(null);
    return rc == 0 ? pid : -1;
}

// The standard error of a test's launches of the application, in one file: shown when the test
// fails, and a memory fault the sanitizers report in it fails the test, which may otherwise see
// no more than a window that never showed. Made before the launches, so it is read once they ended.
class AppErrors {
public:
    explicit AppErrors(const fs::path& folder)
        : file_(folder / "orvik-stderr.log"), fd_(::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) {}
    ~AppErrors() {
        if (fd_ >= 0) ::close(fd_);
        const std::string text = readFile(file_);
        const std::string tail = text.substr(text.size() > 12000 ? text.size() - 12000 : 0);
        const bool reported = text.find("ERROR: AddressSanitizer") != std::string::npos ||
                              text.find("ERROR: LeakSanitizer") != std::string::npos ||
                              text.find(": runtime error: ") != std::string::npos;
        if (reported) ADD_FAILURE() << "the application reported a memory fault:\n" << tail;
        else if (::testing::Test::HasFailure() && !tail.empty()) std::cerr << "the application's standard error:\n" << tail;
    }
    AppErrors(const AppErrors&) = delete;
    AppErrors& operator=(const AppErrors&) = delete;
    int fd() const { return fd_; }

private:
    fs::path file_;
    int fd_;
};

// A virtual screen for the test; gives its display name (":N"), or nothing when none started.
std::string startXvfb(Child& xvfb) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    xvfb.pid = spawn(onPath("Xvfb"), {"-displayfd", "1", "-screen", "0", "1400x900x24", "-nolisten", "tcp"}, pipeFds[1]);
    ::close(pipeFds[1]);
    std::string display;
    char c;
    while (xvfb.pid > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') display += c;
    ::close(pipeFds[0]);
    return display.empty() ? std::string() : ":" + display;
}

// The application's own folders in `base`, for every launch this test makes.
class LaunchFolders {
public:
    explicit LaunchFolders(const fs::path& base) {
        for (const char* sub : {"config", "data", "state", "cache", "run"}) fs::create_directories(base / sub);
        fs::permissions(base / "run", fs::perms::owner_all);
        const std::pair<const char*, const char*> names[] = {{"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
                                                             {"XDG_STATE_HOME", "state"}, {"XDG_CACHE_HOME", "cache"},
                                                             {"XDG_RUNTIME_DIR", "run"}};
        for (const auto& [name, sub] : names) env_.push_back(std::make_unique<ScopedEnv>(name, (base / sub).string()));
    }

private:
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// The process that serves `socketPath` (its credentials as it listened), or -1 when none does.
pid_t serverOf(const fs::path& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    pid_t server = -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        ucred credentials{};
        socklen_t length = sizeof credentials;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0) server = credentials.pid;
    }
    ::close(fd);
    return server;
}

}  // namespace

TEST(OrvikLaunch, OpensForwardsAndQuitsCleanly) {
    ORVIK_REQUIRE_TOOL("Xvfb");
    ensureApplication();
    TempFolder tmp;
    const AppErrors errors(tmp.path());
    const fs::path a = tmp / "first.orvik";
    const fs::path b = tmp / "second.orvik";
    {
        VideoEditProject maker;
        ASSERT_TRUE(maker.saveAs(a));
        ASSERT_TRUE(maker.saveAs(b));
    }

    Child xvfb;
    const std::string display = startXvfb(xvfb);
    ASSERT_FALSE(display.empty()) << "Xvfb gave no display";

    ScopedEnv displayEnv("DISPLAY", display);
    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    const LaunchFolders folders(tmp.path());

    // Work folders that an earlier run quit during an export left behind, beside things that
    // are not the exporter's to remove: other names, a file, and a link to a folder elsewhere.
    const fs::path exports = tmp / "cache/Tavlen/exports";
    const fs::path leftWithSubtitles = exports / ("Tavlen-" + platform::Uuid::random().toString());
    const fs::path leftPlain = exports / ("Tavlen-Edit-" + platform::Uuid::random().toString());
    const fs::path elsewhere = tmp / "elsewhere";
    fs::create_directories(leftWithSubtitles / "fonts");
    fs::create_directories(leftPlain);
    fs::create_directories(elsewhere);
    writeFile(leftWithSubtitles / "subtitle.ass", "[Script Info]\n");
    fs::create_symlink(elsewhere, leftWithSubtitles / "fonts" / "linked");
    writeFile(leftPlain / "audio-mixdown.f32", "pcm");
    writeFile(elsewhere / "keep.txt", "kept");
    const std::vector<fs::path> foreign = {exports / "Tavlen-not-a-uuid", exports / "Holiday",
                                           exports / ("tavlen-" + platform::Uuid::random().toString())};
    for (const fs::path& f : foreign) fs::create_directories(f);
    const fs::path leftFile = exports / ("Tavlen-" + platform::Uuid::random().toString());
    writeFile(leftFile, "a file, not a work folder");
    const fs::path linkOut = exports / ("Tavlen-Edit-" + platform::Uuid::random().toString());
    fs::create_symlink(elsewhere, linkOut);
    // A burn-in and an optimized-media transcode killed at work left theirs too.
    const fs::path burnIns = tmp / "cache/Tavlen/burnin";
    const fs::path leftBurnIn = burnIns / ("Tavlen-" + platform::Uuid::random().toString());
    fs::create_directories(leftBurnIn / "fonts");
    writeFile(leftBurnIn / "subtitle.ass", "[Script Info]\n");
    const fs::path burnInHoliday = burnIns / "Holiday";
    fs::create_directories(burnInHoliday);
    const fs::path optimized = tmp / "cache/Tavlen/OptimizedMedia/0123456789abcdef0123456789abcdef";
    fs::create_directories(optimized);
    const fs::path leftTemporary = optimized / ("tmp-" + platform::Uuid::random().toString() + ".mov");
    writeFile(leftTemporary, "half a chunk");
    writeFile(optimized / "chunk-0.mov", "a chunk");

    const fs::path orvik = fs::path(ORVIK_BINARY_DIR) / "orvik";
    const fs::path socket = tmp / "run/com.tavlen.Tavlen/orvik-instance.sock";
    const fs::path ini = tmp / "config/Tavlen/Orvik.ini";
    auto recentHas = [&](const fs::path& p) { return readFile(ini).find(p.string()) != std::string::npos; };

    Child first;
    first.pid = spawn(orvik, {a.string()}, -1, errors.fd());
    ASSERT_GT(first.pid, 0);
    ASSERT_TRUE(eventually([&] { return fs::exists(socket); })) << "the first instance listens";
    EXPECT_TRUE(eventually([&] { return recentHas(a); })) << "the project on the command line opened";
    EXPECT_TRUE(eventually([&] { return !fs::exists(leftWithSubtitles) && !fs::exists(leftPlain); }))
        << "the launch sweeps the work folders an earlier run left";
    EXPECT_TRUE(eventually([&] { return !fs::exists(leftBurnIn) && !fs::exists(leftTemporary); }))
        << "and the burn-in folders and optimized-media temporaries";
    EXPECT_TRUE(fs::is_directory(burnInHoliday));
    EXPECT_TRUE(fs::is_regular_file(optimized / "chunk-0.mov"));
    for (const fs::path& f : foreign) EXPECT_TRUE(fs::is_directory(f)) << f;
    EXPECT_TRUE(fs::is_regular_file(leftFile));
    EXPECT_TRUE(fs::is_symlink(linkOut));
    EXPECT_EQ(readFile(elsewhere / "keep.txt"), "kept") << "nothing is removed through a link";

    const pid_t second = spawn(orvik, {b.string()}, -1, errors.fd());
    ASSERT_GT(second, 0);
    EXPECT_EQ(exitStatus(second), 0) << "the second launch hands over and exits";
    EXPECT_TRUE(eventually([&] { return recentHas(b); })) << "the first instance opened the handed-over file";
    EXPECT_EQ(::kill(first.pid, 0), 0) << "the first instance still runs";

    ASSERT_EQ(::kill(first.pid, SIGTERM), 0);
    EXPECT_EQ(exitStatus(first.pid), 0);
    first.pid = -1;
    EXPECT_FALSE(fs::exists(socket)) << "quitting removes the socket file";
}

// Closing the last window as a person does (the window manager's close, under openbox) leaves
// the application running with its socket; a second launch without files shows the main window
// again, and Quit (here SIGTERM) ends it.
TEST(OrvikLaunch, ClosingTheLastWindowDoesNotQuit) {
    ORVIK_REQUIRE_TOOL("Xvfb");
    ORVIK_REQUIRE_TOOL("openbox");
    ORVIK_REQUIRE_TOOL("xdotool");
    ORVIK_REQUIRE_TOOL("wmctrl");
    ensureApplication();
    TempFolder tmp;
    const AppErrors errors(tmp.path());
    Child xvfb;
    const std::string display = startXvfb(xvfb);
    ASSERT_FALSE(display.empty()) << "Xvfb gave no display";
    ScopedEnv displayEnv("DISPLAY", display);
    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    ScopedEnv stallLog("TAVLEN_STALL_LOG", "0");
    const LaunchFolders folders(tmp.path());
    Child windowManager;
    windowManager.pid = spawn(onPath("openbox"), {"--config-file", "/dev/null"});
    ASSERT_GT(windowManager.pid, 0);
    const fs::path orvik = fs::path(ORVIK_BINARY_DIR) / "orvik";
    const fs::path socket = tmp / "run/com.tavlen.Tavlen/orvik-instance.sock";
    auto mainWindows = [] {
        QProcess search;
        search.start("xdotool", {"search", "--onlyvisible", "--name", "^Orvik$"});
        search.waitForFinished(10000);
        return QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    };

    Child first;
    first.pid = spawn(orvik, {}, -1, errors.fd());
    ASSERT_GT(first.pid, 0);
    QStringList shown;
    ASSERT_TRUE(eventually([&] { return !(shown = mainWindows()).isEmpty(); }, 90)) << "the main window shows";
    ASSERT_TRUE(eventually([&] { return serverOf(socket) == first.pid; })) << "the instance listens";
    bool closed = false;
    for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
        QProcess::execute("wmctrl", {"-i", "-c", shown.last()});
        closed = eventually([&] { return mainWindows().isEmpty(); }, 10);
    }
    ASSERT_TRUE(closed) << "the window manager closed the main window";
    const std::optional<int> ended = exitStatus(first.pid, 3);
    ASSERT_FALSE(ended.has_value()) << "closing the last window does not quit; it ended with " << ended.value_or(0);
    EXPECT_EQ(serverOf(socket), first.pid) << "and the instance still answers";

    const pid_t second = spawn(orvik, {}, -1, errors.fd());
    ASSERT_GT(second, 0);
    EXPECT_EQ(exitStatus(second), 0) << "the second launch hands over and exits";
    EXPECT_TRUE(eventually([&] { return !mainWindows().isEmpty(); }, 30)) << "the main window shows again";

    ASSERT_EQ(::kill(first.pid, SIGTERM), 0);
    EXPECT_EQ(exitStatus(first.pid, 60), 0);
    first.pid = -1;
}

// Twenty launches at the same moment with the same folders: one becomes the instance, every
// other hands over to it and exits 0 as a second launch does, and only the instance serves the
// AI bridge.
TEST(OrvikLaunch, TwentySimultaneousStartsLeaveOneInstance) {
    TempFolder tmp;
    const AppErrors errors(tmp.path());
    ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    ScopedEnv stallLog("TAVLEN_STALL_LOG", "0");
    const LaunchFolders folders(tmp.path());
    const fs::path orvik = fs::path(ORVIK_BINARY_DIR) / "orvik";
    const fs::path runtime = tmp / "run/com.tavlen.Tavlen";

    std::vector<Child> launches(20);
    for (Child& launch : launches) launch.pid = spawn(orvik, {}, -1, errors.fd());
    for (const Child& launch : launches) ASSERT_GT(launch.pid, 0);

    // Every launch but one ends; the survivor is the one still running once they have.
    std::vector<int> statuses;
    ASSERT_TRUE(eventually([&] {
        for (Child& launch : launches) {
            int status = 0;
            if (launch.pid > 0 && ::waitpid(launch.pid, &status, WNOHANG) == launch.pid) {
                statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
                launch.pid = -1;
            }
        }
        return statuses.size() >= 19;
    }, 90)) << statuses.size() << " launches ended";
    EXPECT_EQ(statuses, std::vector<int>(19, 0)) << "every other launch handed over and exited 0";
    const auto running = std::find_if(launches.begin(), launches.end(), [](const Child& c) { return c.pid > 0; });
    ASSERT_NE(running, launches.end()) << "no launch stayed up";
    Child* survivor = &*running;
    EXPECT_EQ(serverOf(runtime / "orvik-instance.sock"), survivor->pid) << "the survivor is the instance";
    EXPECT_TRUE(eventually([&] { return serverOf(runtime / "mcp.sock") == survivor->pid; }))
        << "and the one that serves the AI bridge";

    ASSERT_EQ(::kill(survivor->pid, SIGTERM), 0);
    EXPECT_EQ(exitStatus(survivor->pid), 0);
    survivor->pid = -1;
}

// A benchmark that ends the process at once (its refusal of a scenario it does not know, before
// the bridge starts; a scenario whose media are missing, after it) writes its error file and
// leaves neither the bridge's socket nor the instance socket behind: the next launch starts and
// ends the same way.
TEST(OrvikLaunch, ABenchmarkEndedAtOnceLeavesNothingBehind) {
    ORVIK_REQUIRE_TOOL("jq");
    TempFolder tmp;
    const AppErrors errors(tmp.path());
    ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    ScopedEnv home("HOME", tmp.path().string());
    const LaunchFolders folders(tmp.path());
    const fs::path out = tmp / "result.json";
    fs::create_directories(tmp / "no media");
    ScopedEnv bench("TAVLEN_BENCH_OUT", out.string());
    ScopedEnv media("TAVLEN_BENCH_MEDIA", (tmp / "no media").string());
    const fs::path orvik = fs::path(ORVIK_BINARY_DIR) / "orvik";
    const fs::path runtime = tmp / "run/com.tavlen.Tavlen";
    struct Case {
        const char* scenario;
        int status;
        const char* error;
    };
    const Case cases[] = {{"Basic", 2, "缺 TAVLEN_BENCH_MEDIA，或 TAVLEN_BENCH_SCENARIO 不是 basic / busy"},
                          {"basic", 1, "主轨素材没导进来"}};
    for (const Case& c : cases) {
        ScopedEnv scenario("TAVLEN_BENCH_SCENARIO", c.scenario);
        for (int launch = 0; launch < 2; ++launch) {
            Child app;
            app.pid = spawn(orvik, {}, -1, errors.fd());
            ASSERT_GT(app.pid, 0);
            // The bridge listens while the run builds its scenario.
            bool bridgeSeen = false;
            std::optional<int> status;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!status && std::chrono::steady_clock::now() < until) {
                bridgeSeen = bridgeSeen || fs::exists(runtime / "mcp.sock");
                int wstatus = 0;
                if (::waitpid(app.pid, &wstatus, WNOHANG) == app.pid) status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
                else std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            app.pid = -1;
            EXPECT_EQ(status, c.status) << c.scenario << " launch " << launch;
            if (c.status == 1) {
                EXPECT_TRUE(bridgeSeen) << "the bridge was listening before the end";
            }
            const int judged = mediatest::runTool({"jq", "-e", ".error == \"" + std::string(c.error) + "\" and length == 1",
                                                   out.string()}).exitCode;
            EXPECT_EQ(judged, 0) << readFile(out);
            EXPECT_FALSE(fs::exists(runtime / "mcp.sock")) << c.scenario << " launch " << launch;
            EXPECT_FALSE(fs::exists(runtime / "orvik-instance.sock")) << c.scenario << " launch " << launch;
            for (const auto& entry : fs::directory_iterator(tmp.path()))
                EXPECT_FALSE(entry.path().filename().string().starts_with(".partial-")) << entry.path();
            fs::remove(out);
        }
    }
}

namespace {

// An SRT of `count` two-second lines that read "<word> line number <n>" (the lines panel wraps
// them after "line").
std::string numberedLines(const std::string& word, int count) {
    std::string text;
    const auto clock = [](int seconds) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d,000", seconds / 3600, seconds / 60 % 60, seconds % 60);
        return std::string(buffer);
    };
    for (int i = 0; i < count; ++i)
        text += std::to_string(i + 1) + "\n" + clock(2 * i) + " --> " + clock(2 * i + 1) + "\n" + word + " line number " +
                std::to_string(i + 1) + "\n\n";
    return text;
}

// What a person reads on the screen `display`: the whole screen taken by ImageMagick's import
// and read by Tesseract. Empty when either tool failed.
std::string screenText(const std::string& display, const fs::path& folder) {
    // One thread each: the idle OpenMP threads of ImageMagick and Tesseract spin, and on a busy
    // machine a screen then took longer than the minute each is given.
    ScopedEnv oneThread("OMP_THREAD_LIMIT", "1");
    const fs::path shot = folder / "screen.png";
    const pid_t grab = spawn(onPath("import"), {"-display", display, "-window", "root", shot.string()});
    if (grab <= 0 || exitStatus(grab, 60) != 0) return {};
    const pid_t read = spawn(onPath("tesseract"), {shot.string(), (folder / "screen").string()});
    if (read <= 0 || exitStatus(read, 60) != 0) return {};
    return readFile(folder / "screen.txt");
}

}  // namespace

// `orvik a.srt`, then `orvik b.srt` while the Burn In tool shows a.srt: the second launch hands
// b.srt over and exits, and the tool shows b.srt. The first file is long (8,000 lines) and
// still comes up in the tool.
TEST(OrvikLaunch, SubtitleFilesHandedToTheOpenBurnInToolArrive) {
    ORVIK_REQUIRE_TOOL("Xvfb");
    ORVIK_REQUIRE_TOOL("import");
    ORVIK_REQUIRE_TOOL("tesseract");
    TempFolder tmp;
    const AppErrors errors(tmp.path());
    const fs::path a = writeFile(tmp / "alpha.srt", numberedLines("Alpha", 8000));
    const fs::path b = writeFile(tmp / "bravo.srt", numberedLines("Bravo", 3));
    Child xvfb;
    const std::string display = startXvfb(xvfb);
    ASSERT_FALSE(display.empty()) << "Xvfb gave no display";
    ScopedEnv displayEnv("DISPLAY", display);
    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    ScopedEnv stallLog("TAVLEN_STALL_LOG", "0");
    const LaunchFolders folders(tmp.path());
    const fs::path orvik = fs::path(ORVIK_BINARY_DIR) / "orvik";
    const fs::path socket = tmp / "run/com.tavlen.Tavlen/orvik-instance.sock";
    const fs::path shots = tmp / "shots";
    fs::create_directories(shots);
    std::string seen;
    auto shows = [&](const std::string& text) {
        seen = screenText(display, shots);
        if (seen.empty()) seen = "(import or tesseract gave nothing)";
        return seen.find(text) != std::string::npos;
    };

    Child first;
    first.pid = spawn(orvik, {a.string()}, -1, errors.fd());
    ASSERT_GT(first.pid, 0);
    ASSERT_TRUE(eventually([&] { return fs::exists(socket); })) << "the first instance listens";
    ASSERT_TRUE(eventually([&] { return shows("Alpha line"); }, 180)) << "the first file's lines show:\n" << seen;
    // For a person to look at: the tool after each launch.
    const fs::path kept = shotFolder("orvik-handoff-shots");
    std::error_code ignored;
    fs::copy_file(shots / "screen.png", kept / "burnin-handoff-first.png", fs::copy_options::overwrite_existing, ignored);

    const pid_t second = spawn(orvik, {b.string()}, -1, errors.fd());
    ASSERT_GT(second, 0);
    EXPECT_EQ(exitStatus(second), 0) << "the second launch hands over and exits";
    EXPECT_TRUE(eventually([&] { return shows("Bravo line"); }, 180)) << "the handed-over file shows:\n" << seen;
    EXPECT_EQ(seen.find("Alpha line"), std::string::npos) << "in place of the first:\n" << seen;
    EXPECT_NE(seen.find("bravo.srt"), std::string::npos) << "under its own name:\n" << seen;
    fs::copy_file(shots / "screen.png", kept / "burnin-handoff-second.png", fs::copy_options::overwrite_existing, ignored);

    ASSERT_EQ(::kill(first.pid, SIGTERM), 0);
    EXPECT_TRUE(exitStatus(first.pid, 60).has_value());
    first.pid = -1;
}
