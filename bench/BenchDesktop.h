#pragma once
// A private X desktop for the benchmarks that capture or list the screen: Xvfb on a free display
// with a terminal running top (so that the picture keeps changing), and the tools they run found
// by name.
#include "bench/ChildTimes.h"
#include "platform/system/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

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
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
            ::kill(*it, SIGTERM);
            ::waitpid(*it, nullptr, 0);
        }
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

    const std::string& display() const { return display_; }
    double serverCpu() const { return processCpu(server_); }

private:
    pid_t spawn(const std::string& name, const std::vector<std::string>& args) {
        pid_t pid = 0;
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const int rc = platform::spawnChild(tool(name), args, std::nullopt, null, null, pid);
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
