#pragma once
// A private X session for the end-to-end timeline tests: Xvfb on a free display with openbox
// as its window manager, and this test executable run again inside it on the xcb platform
// with a gtest filter, so the real editor window gets real pointer, key and drag events (from
// QTest and from xdotool). The child cases skip themselves unless the session set their
// variable, so a plain run of the suite leaves them to the case that starts the session.

#include "platform/capture/tests/DummyXorgConfig.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tavlen::testing {

inline constexpr const char* kXSessionChild = "ORVIK_TIMELINE_X_SESSION";

inline bool insideXSession() { return std::getenv(kXSessionChild) != nullptr; }

// The application of a case run inside the session, on the session's platform.
inline void ensureSessionApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "tavlen_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

class XSession {
public:
    ~XSession() { stop(); }

    // Starts Xvfb and openbox; false (with the reason in `error`) when either did not come up
    // within a generous time.
    bool start(const std::string& geometry = "1600x1000x24") {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return fail("no pipe");
        const std::string fd = std::to_string(pipeFds[1]);
        xvfb_ = spawn({"Xvfb", "-displayfd", fd, "-screen", "0", geometry, "-nolisten", "tcp"}, environ);
        ::close(pipeFds[1]);
        if (xvfb_ <= 0) return fail("Xvfb did not start");
        std::string number;
        char c = 0;
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(pipeFds[0]);
        if (number.empty()) return fail("Xvfb gave no display");
        display_ = ":" + number;
        return startWindowManager();
    }

    // Starts Xorg on its dummy video card with two RandR outputs of `width` × `height` side by
    // side (two screens to Qt, the second to the right of the first), and openbox.
    bool startTwoHeads(int width = 1280, int height = 800) {
        namespace fs = std::filesystem;
        config_ = fs::temp_directory_path() / ("orvik-xorg-" + std::to_string(::getpid()));
        std::error_code ec;
        fs::create_directories(config_ / "conf.d", ec);
        if (!capturetest::writeDummyXorgConfig(config_ / "xorg.conf", width, height))
            return fail("cannot write the Xorg configuration");
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return fail("no pipe");
        const std::string fd = std::to_string(pipeFds[1]);
        xvfb_ = spawn({"Xorg", "-displayfd", fd, "-config", (config_ / "xorg.conf").string(), "-configdir",
                       (config_ / "conf.d").string(), "-logfile", (config_ / "xorg.log").string(), "-noreset",
                       "-nolisten", "tcp"},
                      environ);
        ::close(pipeFds[1]);
        if (xvfb_ <= 0) return fail("Xorg did not start");
        std::string number;
        char c = 0;
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(pipeFds[0]);
        if (number.empty()) return fail("Xorg gave no display (see " + (config_ / "xorg.log").string() + ")");
        display_ = ":" + number;
        const std::string mode = std::to_string(width) + "x" + std::to_string(height);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"xrandr", "--output", "DUMMY0", "--mode", mode, "--pos", "0x0"},
              std::vector<std::string>{"xrandr", "--addmode", "DUMMY1", mode},
              std::vector<std::string>{"xrandr", "--output", "DUMMY1", "--mode", mode, "--pos",
                                       std::to_string(width) + "x0"},
              // A full query has the server probe its outputs again: until then it reports the
              // second one as still unplugged to clients that ask for its current state.
              std::vector<std::string>{"xrandr", "--query"}})
            if (runToEnd(args) != 0) return fail("xrandr could not set up the second head on " + display_);
        return startWindowManager();
    }

    // Runs this executable's cases matching `filter` inside the session; the exit status.
    int runChild(const std::string& filter) {
        auto env = environment({"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb", std::string(kXSessionChild) + "=1"});
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const pid_t child = spawn({self, "--gtest_filter=" + filter}, env.pointers());
        if (child <= 0) return -1;
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    const std::string& display() const { return display_; }
    std::string error;

private:
    struct Env {
        std::vector<std::string> vars;
        std::vector<char*> ptrs;
        char** pointers() {
            ptrs.clear();
            for (auto& v : vars) ptrs.push_back(v.data());
            ptrs.push_back(nullptr);
            return ptrs.data();
        }
    };

    static Env environment(const std::vector<std::string>& extra) {
        Env e;
        for (char** v = environ; *v; ++v) {
            const std::string s = *v;
            bool replaced = false;
            for (const std::string& x : extra)
                if (s.rfind(x.substr(0, x.find('=') + 1), 0) == 0) replaced = true;
            if (!replaced) e.vars.push_back(s);
        }
        e.vars.insert(e.vars.end(), extra.begin(), extra.end());
        return e;
    }

    static pid_t spawn(std::vector<std::string> args, char** env) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        return ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), env) == 0 ? pid : -1;
    }

    bool startWindowManager() {
        namespace fs = std::filesystem;
        // openbox runs its start-up command once it manages the screen.
        ready_ = fs::temp_directory_path() / ("orvik-openbox-" + std::to_string(::getpid()) + "-" + display_.substr(1));
        fs::remove(ready_);
        auto env = environment({"DISPLAY=" + display_});
        openbox_ = spawn({"openbox", "--sm-disable", "--startup", "touch " + ready_.string()}, env.pointers());
        if (openbox_ <= 0) return fail("openbox did not start");
        for (int i = 0; i < 3000 && !fs::exists(ready_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!fs::exists(ready_)) return fail("openbox did not come up on " + display_);
        return true;
    }

    // Runs a tool on the session's display to its end; its exit status.
    int runToEnd(std::vector<std::string> args) {
        auto env = environment({"DISPLAY=" + display_});
        const pid_t pid = spawn(std::move(args), env.pointers());
        if (pid <= 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool fail(std::string why) {
        error = std::move(why);
        return false;
    }

    void stop() {
        for (pid_t* p : {&openbox_, &xvfb_}) {
            if (*p <= 0) continue;
            ::kill(*p, SIGTERM);
            ::waitpid(*p, nullptr, 0);
            *p = 0;
        }
        std::error_code ec;
        if (!ready_.empty()) std::filesystem::remove(ready_, ec);
        if (!config_.empty()) std::filesystem::remove_all(config_, ec);
    }

    pid_t xvfb_ = 0;
    pid_t openbox_ = 0;
    std::string display_;
    std::filesystem::path ready_;
    std::filesystem::path config_;  // the two-head Xorg's configuration and log
};

}  // namespace tavlen::testing

// The case that runs the `suite`'s cases inside a private X session with a window manager;
// `prepare` runs first, in this process, before the session starts.
#define ORVIK_X_SESSION_CASE_AFTER(suite, prepare)                                                  \
    TEST(suite##Session, RunsUnderXvfbWithOpenbox) {                                                \
        if (tavlen::testing::insideXSession()) GTEST_SKIP() << "inside the session already";        \
        ORVIK_REQUIRE_TOOL("Xvfb");                                                                 \
        ORVIK_REQUIRE_TOOL("openbox");                                                              \
        ORVIK_REQUIRE_TOOL("xdotool");                                                              \
        prepare;                                                                                    \
        tavlen::testing::XSession session;                                                          \
        ASSERT_TRUE(session.start()) << session.error;                                              \
        EXPECT_EQ(session.runChild(#suite ".*:*/" #suite ".*"), 0) << "the cases of " #suite " failed under " << session.display(); \
    }
#define ORVIK_X_SESSION_CASE(suite) ORVIK_X_SESSION_CASE_AFTER(suite, (void)0)

// The same on two screens side by side (Xorg's dummy card with two RandR outputs).
#define ORVIK_X_TWO_SCREEN_SESSION_CASE(suite)                                                      \
    TEST(suite##Session, RunsOnTwoScreensWithOpenbox) {                                             \
        if (tavlen::testing::insideXSession()) GTEST_SKIP() << "inside the session already";        \
        ORVIK_REQUIRE_TOOL("Xorg");                                                                 \
        ORVIK_REQUIRE_JUDGE(std::filesystem::exists("/usr/lib/xorg/modules/drivers/dummy_drv.so"),  \
                            "Xorg's dummy video driver");                                           \
        ORVIK_REQUIRE_TOOL("xrandr");                                                               \
        ORVIK_REQUIRE_TOOL("openbox");                                                              \
        ORVIK_REQUIRE_TOOL("xdotool");                                                              \
        tavlen::testing::XSession session;                                                          \
        ASSERT_TRUE(session.startTwoHeads()) << session.error;                                      \
        EXPECT_EQ(session.runChild(#suite ".*:*/" #suite ".*"), 0) << "the cases of " #suite " failed under " << session.display(); \
    }

// The opening of a `suite` case's set-up: skipped outside the session, ffmpeg at hand, and
// the application made.
#define ORVIK_X_SESSION_SET_UP(suite)                                                                  \
    if (!tavlen::testing::insideXSession()) GTEST_SKIP() << "runs inside " #suite "Session's X session"; \
    ORVIK_REQUIRE_TOOL("ffmpeg");                                                                      \
    tavlen::testing::ensureSessionApplication()
