// The real orvik under Xvfb: it starts, opens a project from its command line, takes a second
// launch's file over, and quits on SIGTERM removing its socket.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/Uuid.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

pid_t spawn(const fs::path& exe, const std::vector<std::string>& args, int out = -1) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = -1;
    const int rc = FFmpegProcess::spawnChild(exe, args, std::nullopt, out >= 0 ? out : null, null, pid);
    ::close(null);
    return rc == 0 ? pid : -1;
}

}  // namespace

TEST(OrvikLaunch, OpensForwardsAndQuitsCleanly) {
    ORVIK_REQUIRE_TOOL("Xvfb");
    ensureApplication();
    TempFolder tmp;
    const fs::path a = tmp / "first.orvik";
    const fs::path b = tmp / "second.orvik";
    {
        VideoEditProject maker;
        ASSERT_TRUE(maker.saveAs(a));
        ASSERT_TRUE(maker.saveAs(b));
    }

    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    Child xvfb;
    xvfb.pid = spawn(onPath("Xvfb"), {"-displayfd", "1", "-screen", "0", "1400x900x24", "-nolisten", "tcp"}, pipeFds[1]);
    ::close(pipeFds[1]);
    ASSERT_GT(xvfb.pid, 0);
    std::string display;
    char c;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') display += c;
    ::close(pipeFds[0]);
    ASSERT_FALSE(display.empty()) << "Xvfb gave no display";

    for (const char* sub : {"config", "data", "state", "cache", "run"}) fs::create_directories(tmp / sub);
    fs::permissions(tmp / "run", fs::perms::owner_all);
    ScopedEnv displayEnv("DISPLAY", ":" + display);
    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    ScopedEnv config("XDG_CONFIG_HOME", (tmp / "config").string());
    ScopedEnv data("XDG_DATA_HOME", (tmp / "data").string());
    ScopedEnv state("XDG_STATE_HOME", (tmp / "state").string());
    ScopedEnv cache("XDG_CACHE_HOME", (tmp / "cache").string());
    ScopedEnv runtime("XDG_RUNTIME_DIR", (tmp / "run").string());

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

    const fs::path orvik = fs::path(ORVIK_BINARY_DIR) / "orvik";
    const fs::path socket = tmp / "run/com.tavlen.Tavlen/orvik-instance.sock";
    const fs::path ini = tmp / "config/Tavlen/Orvik.ini";
    auto recentHas = [&](const fs::path& p) { return readFile(ini).find(p.string()) != std::string::npos; };

    Child first;
    first.pid = spawn(orvik, {a.string()});
    ASSERT_GT(first.pid, 0);
    ASSERT_TRUE(eventually([&] { return fs::exists(socket); })) << "the first instance listens";
    EXPECT_TRUE(eventually([&] { return recentHas(a); })) << "the project on the command line opened";
    EXPECT_TRUE(eventually([&] { return !fs::exists(leftWithSubtitles) && !fs::exists(leftPlain); }))
        << "the launch sweeps the work folders an earlier run left";
    for (const fs::path& f : foreign) EXPECT_TRUE(fs::is_directory(f)) << f;
    EXPECT_TRUE(fs::is_regular_file(leftFile));
    EXPECT_TRUE(fs::is_symlink(linkOut));
    EXPECT_EQ(readFile(elsewhere / "keep.txt"), "kept") << "nothing is removed through a link";

    const pid_t second = spawn(orvik, {b.string()});
    ASSERT_GT(second, 0);
    EXPECT_EQ(exitStatus(second), 0) << "the second launch hands over and exits";
    EXPECT_TRUE(eventually([&] { return recentHas(b); })) << "the first instance opened the handed-over file";
    EXPECT_EQ(::kill(first.pid, 0), 0) << "the first instance still runs";

    ASSERT_EQ(::kill(first.pid, SIGTERM), 0);
    EXPECT_EQ(exitStatus(first.pid), 0);
    first.pid = -1;
    EXPECT_FALSE(fs::exists(socket)) << "quitting removes the socket file";
}
