#pragma once
// What the recorder's window tests under X share: the outside tools run to their end, the event
// loop turned while waiting, and the facts xwininfo, xprop and import report.
#include "Tavlen/tests/editor/EventLoopWait.h"
#include "platform/capture/tests/XvfbSession.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace tavlen::testing {

struct XWindowFacts {
    int x = -1, y = -1, width = 0, height = 0;
    bool viewable = false;
};

// What xwininfo says of `window`: its absolute place, size and map state.
inline XWindowFacts windowFacts(platform::capture::testing::XvfbSession& tools, std::uint32_t window) {
    const std::string out = tools.run("xwininfo", {"-id", std::to_string(window)});
    const auto number = [&](const std::string& label) {
        const size_t at = out.find(label);
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + label.size());
    };
    XWindowFacts f;
    f.x = number("Absolute upper-left X:");
    f.y = number("Absolute upper-left Y:");
    f.width = number("Width:");
    f.height = number("Height:");
    f.viewable = out.find("IsViewable") != std::string::npos;
    return f;
}

// The active window as xdotool reads _NET_ACTIVE_WINDOW; 0 when none.
inline std::uint32_t activeWindow(platform::capture::testing::XvfbSession& tools) {
    return std::uint32_t(std::strtoul(tools.run("xdotool", {"getactivewindow"}).c_str(), nullptr, 10));
}

// The screen's colour at (x, y) as `import` grabs it, 0xRRGGBB; 0xFFFFFFFF when unreadable.
inline std::uint32_t rootPixel(platform::capture::testing::XvfbSession& tools, int x, int y) {
    const std::string out = tools.run(
        "import", {"-window", "root", "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-depth", "8", "txt:-"});
    const size_t hash = out.find('#', out.find('\n'));
    return hash == std::string::npos || hash + 7 > out.size()
               ? 0xFFFFFFFF
               : std::uint32_t(std::strtoul(out.substr(hash + 1, 6).c_str(), nullptr, 16));
}

// Starts an xterm titled `title` at `geometry` ("40x10+100+100") and waits for its window.
inline std::uint32_t startXterm(platform::capture::testing::XvfbSession& tools, const std::string& title,
                                const std::string& geometry) {
    if (!tools.spawn("xterm", {"-title", title, "-geometry", geometry, "-e", "sleep 300"})) return 0;
    const std::string id = tools.run("timeout", {"20", "xdotool", "search", "--sync", "--name", "^" + title + "$"});
    return std::uint32_t(std::strtoul(id.c_str(), nullptr, 10));
}

// Activates `window`, asking again until the window manager reports it active (a window just
// mapped may not take it at once); whether it did.
inline bool activate(platform::capture::testing::XvfbSession& tools, std::uint32_t window) {
    return pumpUntil([&] {
        tools.run("timeout", {"5", "xdotool", "windowactivate", "--sync", std::to_string(window)});
        return activeWindow(tools) == window;
    });
}

}  // namespace tavlen::testing
