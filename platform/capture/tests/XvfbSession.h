#pragma once
// A private X server for the capture tests: Xvfb (or Xorg's dummy card of two outputs) on a free
// display numbered from our pid, optionally openbox as window manager, and the children started
// on it (xterm, xdotool, import), all killed when the session ends. Windows of the test's own are
// made through xcb.
#include "platform/capture/tests/DummyXorgConfig.h"
#include "platform/system/ChildProcess.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace platform::capture::testing {

inline std::filesystem::path onPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= rest.size()) {
        const size_t colon = rest.find(':', at);
        const std::string folder = rest.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        if (!folder.empty() && ::access((folder + "/" + tool).c_str(), X_OK) == 0) return folder + "/" + tool;
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    return {};
}

// Polls `done` every 20 ms for up to `seconds`; a bound for waits on other processes, not a
// measure of speed.
inline bool eventually(const std::function<bool()>& done, double seconds = 15) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class XvfbSession {
public:
    ~XvfbSession() { stop(); }

    // Starts Xvfb with `extensionArguments` ("+extension", "Composite" …) and, when asked, openbox;
    // DISPLAY is set to the new display, since every child inherits it. Empty `error` on success.
    void start(const std::vector<std::string>& extensionArguments, bool windowManager) {
        startServer("Xvfb", [&](const std::string& display) {
            // -noreset: the server would otherwise start over whenever its last client leaves.
            std::vector<std::string> args{display, "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"};
            args.insert(args.end(), extensionArguments.begin(), extensionArguments.end());
            return args;
        });
        if (error.empty() && windowManager) startWindowManager();
    }

    // Starts Xorg on its dummy video card with two RandR outputs, DUMMY0 and DUMMY1, of `width` ×
    // `height` side by side: two CRTCs, as a desk of two monitors has. No window manager.
    void startTwoOutputs(int width, int height) {
        config_ = std::filesystem::temp_directory_path() / ("orvik-capture-xorg-" + std::to_string(::getpid()));
        std::error_code ec;
        std::filesystem::create_directories(config_ / "conf.d", ec);
        if (!capturetest::writeDummyXorgConfig(config_ / "xorg.conf", width, height))
            return fail("cannot write the Xorg configuration");
        startServer("Xorg", [&](const std::string& display) {
            return std::vector<std::string>{display, "-config", (config_ / "xorg.conf").string(), "-configdir",
                                            (config_ / "conf.d").string(), "-logfile", (config_ / "xorg.log").string(),
                                            "-noreset", "-nolisten", "tcp"};
        });
        if (!error.empty()) return;
        const std::string mode = std::to_string(width) + "x" + std::to_string(height);
        run("xrandr", {"--output", "DUMMY0", "--mode", mode, "--pos", "0x0"});
        run("xrandr", {"--addmode", "DUMMY1", mode});
        run("xrandr", {"--output", "DUMMY1", "--mode", mode, "--pos", std::to_string(width) + "x0"});
        // A full query has the server probe its outputs again: until then it reports the second
        // one as still unplugged to clients that ask for its current state.
        run("xrandr", {"--query"});
    }

    // Starts `tool` on the session; its id, or 0.
    pid_t spawn(const std::string& tool, const std::vector<std::string>& args) {
        pid_t pid = 0;
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const int rc = platform::spawnChild(onPath(tool), args, std::nullopt, null, null, pid);
        ::close(null);
        if (rc != 0) return 0;
        children_.push_back(pid);
        return pid;
    }

    // Runs `tool` to its end; its standard output.
    std::string run(const std::string& tool, const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return {};
        pid_t pid = 0;
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const int rc = platform::spawnChild(onPath(tool), args, std::nullopt, fds[1], null, pid);
        ::close(fds[1]);
        ::close(null);
        std::string out;
        char buffer[4096];
        for (ssize_t n; rc == 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
        ::close(fds[0]);
        if (rc == 0) ::waitpid(pid, nullptr, 0);
        return out;
    }

    void stop() {
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
            ::kill(*it, SIGTERM);
            ::waitpid(*it, nullptr, 0);
        }
        children_.clear();
        std::error_code ec;
        if (!ready_.empty()) std::filesystem::remove(ready_, ec);
        if (!config_.empty()) std::filesystem::remove_all(config_, ec);
    }

    const std::string& display() const { return display_; }
    std::string error;

private:
    // Starts `server` with the arguments `argumentsFor` gives for a display name, and waits until
    // it takes connections.
    void startServer(const std::string& server, const std::function<std::vector<std::string>(const std::string&)>& argumentsFor) {
        // A display number of our own, away from the low numbers that other sessions on the
        // machine take first; the next one when that is busy.
        for (int attempt = 0; attempt < 20 && display_.empty(); ++attempt) {
            const int number = 300 + int((::getpid() * 7 + attempt * 37 + serial_++ * 11) % 600);
            if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
            const std::string display = ":" + std::to_string(number);
            const pid_t pid = spawn(server, argumentsFor(display));
            if (!pid) return fail(server + " did not start");
            bool exited = false;
            const bool answers = eventually([&] {
                if (::waitpid(pid, nullptr, WNOHANG) == pid) return exited = true;
                xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
                const bool ok = xcb_connection_has_error(c) == 0;
                xcb_disconnect(c);
                return ok;
            });
            if (exited) {
                children_.pop_back();
                continue;  // the number was taken after all
            }
            if (!answers) return fail(server + " on " + display + " takes no connection");
            display_ = display;
        }
        if (display_.empty()) return fail("no free display number for " + server);
        ::setenv("DISPLAY", display_.c_str(), 1);
    }

    void startWindowManager() {
        ready_ = std::filesystem::temp_directory_path() / ("orvik-capture-openbox-" + std::to_string(::getpid()) + "-" + display_.substr(1));
        std::filesystem::remove(ready_);
        if (!spawn("openbox", {"--sm-disable", "--startup", "touch " + ready_.string()}))
            return fail("openbox did not start");
        if (!eventually([&] { return std::filesystem::exists(ready_); }, 30)) return fail("openbox did not come up");
    }

    void fail(std::string why) { error = std::move(why); }
    static inline int serial_ = 0;
    std::vector<pid_t> children_;
    std::string display_;
    std::filesystem::path ready_;
    std::filesystem::path config_;  // the dummy card's Xorg configuration and log
};

// A plain window of one colour, made by the test itself (so its _NET_WM_PID is this process).
class ColourWindow {
public:
    // `translucent`: a 32-bit window whose `rgb` is premultiplied ARGB.
    ColourWindow(int x, int y, int width, int height, uint32_t rgb, bool overrideRedirect, const std::string& title,
                 bool translucent = false) {
        connection_ = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        id_ = xcb_generate_id(connection_);
        uint8_t depth = XCB_COPY_FROM_PARENT;
        xcb_visualid_t visual = screen->root_visual;
        uint32_t colormap = 0;
        if (translucent) {
            for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !colormap; xcb_depth_next(&d)) {
                if (d.data->depth != 32) continue;
                auto v = xcb_depth_visuals_iterator(d.data);
                if (!v.rem) continue;
                depth = 32;
                visual = v.data->visual_id;
                colormap = xcb_generate_id(connection_);
                xcb_create_colormap(connection_, XCB_COLORMAP_ALLOC_NONE, colormap, root_, visual);
            }
        }
        const uint32_t values[] = {rgb, 0, overrideRedirect ? 1u : 0u, colormap};
        xcb_create_window(connection_, depth, id_, root_, int16_t(x), int16_t(y), uint16_t(width), uint16_t(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | (colormap ? XCB_CW_COLORMAP : 0),
                          values);
        const uint32_t pid = static_cast<uint32_t>(::getpid());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id_, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id_, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            uint32_t(title.size()), title.data());
        xcb_map_window(connection_, id_);
        xcb_flush(connection_);
        eventually([&] {
            auto* reply = xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, id_), nullptr);
            const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(reply);
            return viewable;
        });
    }
    ~ColourWindow() { xcb_disconnect(connection_); }
    ColourWindow(const ColourWindow&) = delete;
    ColourWindow& operator=(const ColourWindow&) = delete;

    uint32_t id() const { return id_; }

    // Repaints the window in `rgb` (a change the server reports as damage).
    void paint(uint32_t rgb) {
        xcb_change_window_attributes(connection_, id_, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(connection_, 0, id_, 0, 0, 0, 0);
        xcb_flush(connection_);
    }
    void raise() {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection_, id_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(connection_);
    }
    // Waits until the server has handled everything sent so far.
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

private:
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return a;
    }
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t id_ = 0;
};

}  // namespace platform::capture::testing
