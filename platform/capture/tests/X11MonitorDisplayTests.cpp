// The displays are the X server's RandR monitors, as `xrandr --listmonitors` lists them: monitors
// a user sets over one screen are displays of their own, each captured at its own rectangle, and
// with none set the screen's own monitor stays the one display.
#include "platform/capture/CaptureContent.h"
#include "platform/capture/X11ScreenCapture.h"

#include "platform/capture/tests/CaptureDesktop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace platform::capture::testing {
namespace {

struct ListedMonitor {
    std::string name;
    CaptureRect bounds;
    bool primary = false;
    bool operator==(const ListedMonitor&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ListedMonitor& m) {
    return out << (m.primary ? "*" : "") << m.name << " " << m.bounds.width << "x" << m.bounds.height << "+"
               << m.bounds.x << "+" << m.bounds.y;
}

// " 0: +*left 640/170x800/210+0+0  screen": the star marks the primary monitor.
std::vector<ListedMonitor> monitorsXrandrLists(XvfbSession& session) {
    static const std::regex line(R"(^\s*\d+:\s+\+?(\*?)(\S+)\s+(\d+)/\d+x(\d+)/\d+\+(-?\d+)\+(-?\d+))");
    std::vector<ListedMonitor> found;
    std::istringstream lines(session.run("xrandr", {"--listmonitors"}));
    for (std::string text; std::getline(lines, text);) {
        std::smatch m;
        if (!std::regex_search(text, m, line)) continue;
        found.push_back({m[2], {std::stod(m[5]), std::stod(m[6]), std::stod(m[3]), std::stod(m[4])}, m[1] == "*"});
    }
    return found;
}

std::vector<ListedMonitor> monitorsCaptureLists() {
    std::vector<ListedMonitor> found;
    for (const CaptureDisplay& d : CaptureContent::currentDisplays()) found.push_back({d.name, d.bounds, d.isMain});
    return found;
}

// `xrandr --setmonitor` with each of `monitors` ("name geometry outputs"); the names set.
std::vector<std::string> setMonitors(XvfbSession& session, const std::vector<std::string>& monitors) {
    std::vector<std::string> names;
    for (const std::string& monitor : monitors) {
        std::vector<std::string> args{"--setmonitor"};
        std::istringstream words(monitor);
        for (std::string word; words >> word;) args.push_back(word);
        session.run("xrandr", args);
        names.push_back(args[1][0] == '*' ? args[1].substr(1) : args[1]);
    }
    return names;
}

void deleteMonitors(XvfbSession& session, const std::vector<std::string>& names) {
    for (const std::string& name : names) session.run("xrandr", {"--delmonitor", name});
}

class X11MonitorDisplays : public ::testing::Test {
protected:
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("Xvfb");
        ORVIK_REQUIRE_TOOL("xrandr");
        session_.start({"+extension", "Composite", "+extension", "DAMAGE"}, false);
        ASSERT_TRUE(session_.error.empty()) << session_.error;
    }
    XvfbSession session_;
};

TEST_F(X11MonitorDisplays, AreTheMonitorsXrandrLists) {
    struct Case {
        const char* name;
        std::vector<std::string> monitors;
        size_t displays;
    } const cases[] = {
        {"none set: the screen's own monitor", {}, 1},
        {"two halves over the screen's output",
         {"left 640/170x800/210+0+0 screen", "right 640/170x800/210+640+0 none"}, 2},
        {"a monitor beside the screen's own", {"inset 400/100x300/80+100+100 none"}, 2},
        {"a primary one comes first",
         {"left 640/170x800/210+0+0 screen", "*right 640/170x800/210+640+0 none"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> names = setMonitors(session_, c.monitors);
        const std::vector<ListedMonitor> listed = monitorsXrandrLists(session_);
        ASSERT_EQ(listed.size(), c.displays);
        std::vector<ListedMonitor> expected = listed;
        // Without a primary monitor the one at the screen's origin is the main display.
        bool anyPrimary = false;
        for (const ListedMonitor& m : expected) anyPrimary = anyPrimary || m.primary;
        for (ListedMonitor& m : expected)
            if (!anyPrimary && m.bounds.x == 0 && m.bounds.y == 0) {
                m.primary = true;
                break;
            }
        EXPECT_EQ(monitorsCaptureLists(), expected);
        const std::vector<CaptureDisplay> displays = CaptureContent::currentDisplays();
        for (size_t i = 0; i < displays.size(); ++i)
            for (size_t j = i + 1; j < displays.size(); ++j) EXPECT_NE(displays[i].displayID, displays[j].displayID);
        deleteMonitors(session_, names);
    }
    EXPECT_EQ(monitorsCaptureLists().size(), 1u) << "deleting the monitors gives the screen back";
}

TEST_F(X11MonitorDisplays, AMonitorOffTheScreenIsLeftOutAndOneAcrossItsEdgeIsCut) {
    const auto names = setMonitors(session_, {"left 640/170x800/210+0+0 screen", "away 300/80x300/80+1500+0 none",
                                              "edge 400/100x300/80+1080+100 none"});
    std::vector<ListedMonitor> shown = monitorsCaptureLists();
    EXPECT_EQ(shown, (std::vector<ListedMonitor>{{"left", {0, 0, 640, 800}, true}, {"edge", {1080, 100, 200, 300}, false}}));
    deleteMonitors(session_, names);
}

// Each half of the screen painted its own colour; each monitor's pictures show only its half.
TEST_F(X11MonitorDisplays, EachIsCapturedAtItsOwnRectangle) {
    ColourWindow leftHalf(0, 0, 640, 800, kGreen, true, "left half");
    ColourWindow rightHalf(640, 0, 640, 800, kRed, true, "right half");
    leftHalf.sync();
    rightHalf.sync();
    const auto names = setMonitors(session_, {"left 640/170x800/210+0+0 screen", "right 640/170x800/210+640+0 none"});
    struct Case {
        const char* monitor;
        uint32_t colour;
    } const cases[] = {{"left", kGreen}, {"right", kRed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.monitor);
        const CaptureDisplay* display = nullptr;
        const std::vector<CaptureDisplay> displays = CaptureContent::currentDisplays();
        for (const CaptureDisplay& d : displays)
            if (d.name == c.monitor) display = &d;
        ASSERT_NE(display, nullptr);
        ASSERT_EQ(display->pixelWidth, 640);
        ASSERT_EQ(display->pixelHeight, 800);
        CaptureContentFilter filter;
        filter.displayID = display->displayID;
        X11ScreenCapture capture(filter, screenConfiguration(display->pixelWidth, display->pixelHeight));
        std::mutex mutex;
        std::optional<CapturePicture> shot;
        capture.start(
            [&](CaptureSample s, std::shared_ptr<void>) {
                std::lock_guard lock(mutex);
                if (s.picture && !shot) shot = *s.picture;
            },
            [](const std::string&) {});
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(mutex);
            return shot.has_value();
        }));
        capture.stop();
        ASSERT_EQ(shot->width, 640);
        ASSERT_EQ(shot->height, 800);
        EXPECT_EQ(countNear(*shot, c.colour), 640 * 800) << "the picture holds the other half too";
    }
    deleteMonitors(session_, names);
}

}  // namespace
}  // namespace platform::capture::testing
