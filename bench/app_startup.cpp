// links: TavlenMedia
// The time from starting orvik to its main window shown (the X server maps it; orvik quits right
// after its first paint, ORVIK_QUIT_AFTER_MS=0), under a private Xvfb, beside two references in the
// same run, taking turns with it: a bare Qt widgets program showing a window with the same widgets
// (bench_bare_window, which links Qt Widgets alone) and a trivial process (/bin/true). The bare
// window's widgets are those orvik's main window held when it first painted: before the timed
// rounds, bench_window_tree_dump launches the application once and writes that tree to a file,
// and the bare window builds it from plain Qt classes; both sides' widget counts are printed.
// Each side's CPU time is its user and system time from the start to its exit. The ratios are
// orvik's medians over the bare window's, of the time to the window shown and of the CPU time.
// The second case runs the same under the openbox window manager, as on a desktop: there the
// window shown is the frame the manager maps around it once it has taken the window in.
#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "bench/ChildTimes.h"
#include "bench/Median.h"
#include "platform/system/Bundle.h"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tavlen::FFmpegProcess;

namespace {

struct Timing {
    double shown = -1;  // seconds from the start to the first window mapped
    double total = -1;  // seconds from the start to the exit
    double cpu = -1;    // user and system seconds of the whole run
};

double cpuSeconds(const rusage& usage) {
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Starts the program and watches the X server for its first mapped top-level window.
Timing runWatched(xcb_connection_t* x, const fs::path& exe, const std::vector<std::string>& args) {
    Timing t;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int rc = FFmpegProcess::spawnChild(exe, args, std::nullopt, null, null, pid);
    ::close(null);
    if (rc != 0) return t;
    while (xcb_generic_event_t* e = xcb_wait_for_event(x)) {
        const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(e);
        if (mapped) {
            t.shown = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    t.total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpu = cpuSeconds(usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) t.shown = -1;
    // Events of this run's later windows are not the next run's.
    while (xcb_generic_event_t* e = xcb_poll_for_event(x)) std::free(e);
    return t;
}

double runSeconds(const fs::path& exe, const std::vector<std::string>& args) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (FFmpegProcess::spawnChild(exe, args, std::nullopt, null, null, pid) != 0) {
        ::close(null);
        return -1;
    }
    ::close(null);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

struct Display {
    pid_t xvfb = -1;
    pid_t windowManager = -1;
    bool managed = true;  // false when the window manager asked for did not come up
    fs::path home;
    explicit Display(bool withWindowManager) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        FFmpegProcess::spawnChild("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "1400x900x24", "-nolisten", "tcp"},
                                  std::nullopt, fds[1], null, xvfb);
        ::close(null);
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        char tmpl[] = "/tmp/orvik-bench-XXXXXX";
        home = ::mkdtemp(tmpl);
        for (const char* sub : {"config", "data", "state", "cache", "run"}) fs::create_directories(home / sub);
        fs::permissions(home / "run", fs::perms::owner_all);
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
        ::setenv("ORVIK_QUIT_AFTER_MS", "0", 1);
        if (withWindowManager) startWindowManager();
    }
    void startWindowManager() {
        const fs::path up = home / "window-manager-up";
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const int rc = FFmpegProcess::spawnChild("/usr/bin/openbox", bench::openboxArguments(up), std::nullopt, null,
                                                 null, windowManager);
        ::close(null);
        managed = rc == 0 && bench::awaitOpenbox(windowManager, up, std::chrono::seconds(6));
    }
    ~Display() {
        bench::endChild(windowManager);
        bench::endChild(xvfb);
        std::error_code ec;
        if (!home.empty()) fs::remove_all(home, ec);
    }
};

void count(benchmark::State& state, const std::string& name, const std::vector<double>& seconds) {
    const bench::Spread s = bench::spread(seconds);
    state.counters[name + "_min_ms"] = 1000 * s.low;
    state.counters[name + "_median_ms"] = 1000 * s.middle;
    state.counters[name + "_max_ms"] = 1000 * s.high;
}

// The widgets of the tree file, and those the bare window made from it (-1 when unknown).
struct Trees {
    fs::path file;
    int orvikWidgets = -1;
    int bareWidgets = -1;
};

int widgetLines(const fs::path& file) {
    std::ifstream in(file);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("w\t", 0) == 0) ++n;
    return n;
}

int numberIn(const fs::path& file) {
    std::ifstream in(file);
    int n = -1;
    in >> n;
    return in ? n : -1;
}

// Writes orvik's main-window tree and has the bare window build it once, outside the rounds (and
// before the rounds watch the X server): each side's first launch warms its own caches.
Trees prepareTrees(const fs::path& folder, const fs::path& home) {
    Trees t;
    t.file = home / "main-window.tree";
    if (runSeconds(folder / "bench_window_tree_dump", {t.file.string()}) < 0) return t;
    t.orvikWidgets = widgetLines(t.file);
    const fs::path counted = home / "bare-window.count";
    if (runSeconds(folder / "bench_bare_window", {t.file.string(), counted.string()}) >= 0) t.bareWidgets = numberIn(counted);
    return t;
}

void runStartups(benchmark::State& state, bool withWindowManager) {
    Display display(withWindowManager);
    if (!display.managed) {
        state.SkipWithError("openbox did not come up (scripts/install-deps installs it)");
        return;
    }
    const fs::path folder = platform::Bundle::executableFolder();
    const Trees trees = prepareTrees(folder, display.home);
    if (trees.orvikWidgets <= 0 || trees.bareWidgets <= 0) {
        state.SkipWithError("the main window's widget tree could not be written or built");
        return;
    }
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        state.SkipWithError("no X display");
        return;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);
    std::vector<double> orvikShown, orvikCpu, orvikExit, bareShown, bareCpu, trivial;
    bool orvikFirst = true;
    for (auto _ : state) {
        // The two sides take turns at going first, so that neither always finds the caches the
        // other warmed.
        Timing a, b;
        if (orvikFirst) {
            a = runWatched(x, folder / "orvik", {});
            b = runWatched(x, folder / "bench_bare_window", {trees.file.string()});
        } else {
            b = runWatched(x, folder / "bench_bare_window", {trees.file.string()});
            a = runWatched(x, folder / "orvik", {});
        }
        orvikFirst = !orvikFirst;
        const double c = runSeconds("/bin/true", {});
        if (a.shown < 0 || b.shown < 0 || c < 0) {
            state.SkipWithError("a child failed");
            break;
        }
        orvikShown.push_back(a.shown);
        orvikCpu.push_back(a.cpu);
        orvikExit.push_back(a.total);
        bareShown.push_back(b.shown);
        bareCpu.push_back(b.cpu);
        trivial.push_back(c);
        state.SetIterationTime(a.shown);
    }
    xcb_disconnect(x);
    if (orvikShown.empty()) return;
    count(state, "orvik_shown", orvikShown);
    count(state, "bare_qt_shown", bareShown);
    count(state, "orvik_cpu", orvikCpu);
    count(state, "bare_qt_cpu", bareCpu);
    count(state, "orvik_exit", orvikExit);
    state.counters["trivial_median_ms"] = 1000 * bench::median(trivial);
    state.counters["orvik_widgets"] = trees.orvikWidgets;
    state.counters["bare_widgets"] = trees.bareWidgets;
    state.counters["ratio_shown"] = bench::median(orvikShown) / bench::median(bareShown);
    state.counters["ratio_cpu"] = bench::median(orvikCpu) / bench::median(bareCpu);
}
void BM_OrvikMainWindowShown(benchmark::State& state) { runStartups(state, false); }
BENCHMARK(BM_OrvikMainWindowShown)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_OrvikMainWindowShownUnderWindowManager(benchmark::State& state) { runStartups(state, true); }
BENCHMARK(BM_OrvikMainWindowShownUnderWindowManager)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
