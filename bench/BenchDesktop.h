#pragma once
// A private X desktop for the benchmarks that capture or list the screen: Xvfb on a free display
// with a terminal running top (so that the picture keeps changing), optionally a picture that
// moves over the whole screen (or its left part) at a steady rate and the openbox window manager,
// and the tools they run found by name.
#include "bench/ChildTimes.h"
#include "platform/system/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

// The moving picture is drawn by a child of the benchmark, this same executable started again
// with kPainterVariable set to the rate: its processor time is then neither side's, and it ends
// with the benchmark.
inline constexpr const char* kPainterVariable = "ORVIK_BENCH_PAINT_HZ";
// The painter's width in pixels from the left edge, when it leaves part of the screen to others.
inline constexpr const char* kPainterWidthVariable = "ORVIK_BENCH_PAINT_WIDTH";

// Diagonal stripes of 24-pixel cells in sixteen colours, one cell further each frame, over an
// override-redirect window as large as the screen: every picture differs from the last all over,
// and the server draws it (sixteen fill requests a frame), so the painter itself costs little.
[[noreturn]] inline void paintMovingPicture(int hz) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) std::_Exit(1);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const char* asked = std::getenv(kPainterWidthVariable);
    const int askedWidth = asked ? std::atoi(asked) : 0;
    const int width = askedWidth > 0 && askedWidth < screen->width_in_pixels ? askedWidth : screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t attributes[] = {screen->black_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, uint16_t(width), uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      attributes);
    xcb_map_window(c, window);
    std::array<xcb_gcontext_t, 16> pens{};
    for (size_t i = 0; i < pens.size(); ++i) {
        pens[i] = xcb_generate_id(c);
        const uint32_t colour = uint32_t((i * 53) % 256) << 16 | uint32_t((i * 97 + 40) % 256) << 8 | uint32_t((i * 151 + 90) % 256);
        xcb_create_gc(c, pens[i], window, XCB_GC_FOREGROUND, &colour);
    }
    constexpr int cell = 24;
    const int columns = (width + cell - 1) / cell, rows = (height + cell - 1) / cell;
    std::array<std::vector<xcb_rectangle_t>, 16> cells;
    const auto interval = std::chrono::nanoseconds(1'000'000'000 / std::max(1, hz));
    auto next = std::chrono::steady_clock::now();
    for (int frame = 0; xcb_connection_has_error(c) == 0; ++frame) {
        for (auto& list : cells) list.clear();
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                cells[size_t(x + 3 * y + frame) % cells.size()].push_back(
                    {int16_t(x * cell), int16_t(y * cell), uint16_t(cell), uint16_t(cell)});
        for (size_t i = 0; i < cells.size(); ++i)
            xcb_poly_fill_rectangle(c, window, pens[i], uint32_t(cells[i].size()), cells[i].data());
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // drawn before the next
        next += interval;
        std::this_thread::sleep_until(next);
    }
    std::_Exit(0);
}

// Runs the painter instead of the benchmark when this process was started as one.
inline const bool isPainter = [] {
    if (const char* hz = std::getenv(kPainterVariable)) paintMovingPicture(std::atoi(hz));
    return false;
}();

inline fs::path tool(const std::string& name) {
    for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (fs::exists(fs::path(folder) / name)) return fs::path(folder) / name;
    return {};
}

// Xvfb of the given size with Composite and Damage on a free display, and an xterm running top on it;
// both end with the desktop (and with this process).
class BenchDesktop {
public:
    BenchDesktop(int width, int height) : width_(width), height_(height) {}
    BenchDesktop(const BenchDesktop&) = delete;
    BenchDesktop& operator=(const BenchDesktop&) = delete;
    ~BenchDesktop() {
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) endChild(*it);
    }

    bool start(std::string& error) {
        if (tool("Xvfb").empty() || tool("xterm").empty() || tool("top").empty()) {
            error = "Xvfb, xterm and top are needed";
            return false;
        }
        for (int attempt = 0; attempt < 20 && display_.empty(); ++attempt) {
            const int number = 320 + int((::getpid() * 13 + attempt * 41) % 600);
            if (fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
            // Appended rather than added: g++ 12 warns falsely about `":" + std::to_string(n)`.
            std::string display = ":";
            display += std::to_string(number);
            std::string screen = std::to_string(width_);
            screen += 'x';
            screen += std::to_string(height_);
            screen += "x24";
            const pid_t pid = spawn("Xvfb", {display, "-screen", "0", screen,
                                            "-nolisten", "tcp", "-noreset", "+extension", "Composite", "+extension", "DAMAGE"});
            if (!pid) break;
            bool exited = false;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            while (std::chrono::steady_clock::now() < until) {
                if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                    exited = true;
                    break;
                }
                xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
                const bool ok = xcb_connection_has_error(c) == 0;
                xcb_disconnect(c);
                if (ok) {
                    display_ = display;
                    server_ = pid;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (exited) children_.pop_back();
            if (!exited && display_.empty()) break;
        }
        if (display_.empty()) {
            error = "Xvfb did not start";
            return false;
        }
        ::setenv("DISPLAY", display_.c_str(), 1);
        if (!spawn("xterm", {"-geometry", "200x60+0+0", "-e", "top", "-d", "0.2"})) {
            error = "xterm did not start";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));  // let it map and draw
        return true;
    }

    // An idle null sink renders two seconds at a time, and a record stream on its monitor gets
    // sound no sooner; a sound card answers within milliseconds. A reader of the monitor that
    // asks for 10 ms, running throughout, keeps the sink rendering in small blocks for both
    // recorders.
    bool keepSinkLive(const std::string& monitor, std::string& error) {
        if (tool("parec").empty() || !spawn("parec", {"--latency-msec=10", "-d", monitor})) {
            error = "parec is needed";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return true;
    }

    // A picture moving over the whole screen (or its left `width` pixels) `hz` times a second,
    // above the terminal and any managed window.
    bool startMovingPicture(int hz, std::string& error, int width = 0) {
        ::setenv(kPainterVariable, std::to_string(hz).c_str(), 1);
        if (width > 0) ::setenv(kPainterWidthVariable, std::to_string(width).c_str(), 1);
        const pid_t pid = spawnPath("/proc/self/exe", {});
        ::unsetenv(kPainterVariable);
        ::unsetenv(kPainterWidthVariable);
        if (!pid) {
            error = "the moving picture did not start";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return true;
    }

    // openbox on the display, as under a desktop session: once it manages the screen, windows
    // mapped after get frames, placement and stacking from it. Ends with the desktop.
    bool startWindowManager(std::string& error) {
        const fs::path up = fs::temp_directory_path() / ("orvik-bench-wm-" + std::to_string(::getpid()));
        std::error_code ignored;
        fs::remove(up, ignored);
        const pid_t pid = tool("openbox").empty() ? 0 : spawn("openbox", openboxArguments(up));
        const bool ok = awaitOpenbox(pid, up, std::chrono::seconds(30));
        if (!ok) error = "openbox did not start (scripts/install-deps installs it)";
        return ok;
    }

    const std::string& display() const { return display_; }
    double serverCpu() const { return processCpu(server_); }

private:
    pid_t spawn(const std::string& name, const std::vector<std::string>& args) { return spawnPath(tool(name), args); }

    pid_t spawnPath(const fs::path& executable, const std::vector<std::string>& args) {
        pid_t pid = 0;
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const int rc = platform::spawnChild(executable, args, std::nullopt, null, null, pid);
        ::close(null);
        if (rc != 0) return 0;
        children_.push_back(pid);
        return pid;
    }

    std::vector<pid_t> children_;
    std::string display_;
    pid_t server_ = 0;
    int width_;
    int height_;
};


}  // namespace bench
