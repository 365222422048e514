// The displays are the X server's RandR monitors, as `xrandr --listmonitors` lists them: monitors
// a user sets over one screen are displays of their own, each captured at its own rectangle; with
// none set the screen's own monitor stays the one display; a monitor tiled over two outputs is
// one. A server before RandR 1.5 gives its outputs, one without RandR its screen.
#include "platform/capture/CaptureContent.h"
#include "platform/capture/X11Connection.h"
#include "platform/capture/X11ScreenCapture.h"

#include "platform/capture/tests/CaptureDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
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

// What xrandr's listing gives, with the main display marked as the capture marks it: without a
// primary monitor the one at the screen's origin is the main display.
std::vector<ListedMonitor> withMainMarked(std::vector<ListedMonitor> listed) {
    bool anyPrimary = false;
    for (const ListedMonitor& m : listed) anyPrimary = anyPrimary || m.primary;
    for (ListedMonitor& m : listed)
        if (!anyPrimary && m.bounds.x == 0 && m.bounds.y == 0) {
            m.primary = true;
            break;
        }
    return listed;
}

// The display named `name`, or none.
std::optional<CaptureDisplay> displayNamed(const std::string& name) {
    for (const CaptureDisplay& d : CaptureContent::currentDisplays())
        if (d.name == name) return d;
    return std::nullopt;
}

// The first picture a capture of `display` delivers.
std::optional<CapturePicture> firstPicture(const CaptureDisplay& display) {
    CaptureContentFilter filter;
    filter.displayID = display.displayID;
    X11ScreenCapture capture(filter, screenConfiguration(display.pixelWidth, display.pixelHeight));
    std::mutex mutex;
    std::optional<CapturePicture> shot;
    capture.start(
        [&](CaptureSample s, std::shared_ptr<void>) {
            std::lock_guard lock(mutex);
            if (s.picture && !shot) shot = *s.picture;
        },
        [](const std::string&) {});
    eventually([&] {
        std::lock_guard lock(mutex);
        return shot.has_value();
    });
    capture.stop();
    std::lock_guard lock(mutex);
    return shot;
}

// How many pixels of the columns [left, right) of `picture` are near `colour`.
int countNearIn(const CapturePicture& picture, int left, int right, uint32_t colour) {
    int count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = left; x < right; ++x) count += near(rgbAt(picture, x, y), colour, 60) ? 1 : 0;
    return count;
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
        EXPECT_EQ(monitorsCaptureLists(), withMainMarked(listed));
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
        const std::optional<CaptureDisplay> display = displayNamed(c.monitor);
        ASSERT_TRUE(display);
        ASSERT_EQ(display->pixelWidth, 640);
        ASSERT_EQ(display->pixelHeight, 800);
        const std::optional<CapturePicture> shot = firstPicture(*display);
        ASSERT_TRUE(shot);
        ASSERT_EQ(shot->width, 640);
        ASSERT_EQ(shot->height, 800);
        EXPECT_EQ(countNear(*shot, c.colour), 640 * 800) << "the picture holds the other half too";
    }
    deleteMonitors(session_, names);
}

// Xorg's dummy card with two outputs side by side: two CRTCs, as a desk of two monitors has.
class X11MonitorDisplaysOnTwoOutputs : public ::testing::Test {
protected:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("Xorg");
        ORVIK_REQUIRE_JUDGE(std::filesystem::exists("/usr/lib/xorg/modules/drivers/dummy_drv.so"), "Xorg's dummy video driver");
        ORVIK_REQUIRE_TOOL("xrandr");
        session_.startTwoOutputs(kWidth, kHeight);
        ASSERT_TRUE(session_.error.empty()) << session_.error;
        ASSERT_EQ(monitorsXrandrLists(session_).size(), 2u) << session_.run("xrandr", {"--listmonitors"});
    }
    XvfbSession session_;
};

// A monitor over both outputs (one picture spread over two panels) is one display, captured
// whole; without it each output's own monitor is a display.
TEST_F(X11MonitorDisplaysOnTwoOutputs, AMonitorTiledOverBothCrtcsIsOneDisplay) {
    ColourWindow leftPanel(0, 0, kWidth, kHeight, kGreen, true, "left panel");
    ColourWindow rightPanel(kWidth, 0, kWidth, kHeight, kRed, true, "right panel");
    leftPanel.sync();
    rightPanel.sync();
    struct Case {
        const char* name;
        std::vector<std::string> monitors;
        std::vector<ListedMonitor> displays;  // primary: the main display
    } const cases[] = {
        {"each output its own monitor", {},
         {{"DUMMY0", {0, 0, kWidth, kHeight}, true}, {"DUMMY1", {kWidth, 0, kWidth, kHeight}, false}}},
        {"one monitor tiled over both", {"wall auto DUMMY0,DUMMY1"}, {{"wall", {0, 0, 2 * kWidth, kHeight}, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> names = setMonitors(session_, c.monitors);
        // The main display depends on which output the server calls primary: xrandr says.
        std::vector<ListedMonitor> expected = withMainMarked(monitorsXrandrLists(session_));
        std::vector<ListedMonitor> unmarked = expected;
        for (ListedMonitor& m : unmarked) m.primary = false;
        std::vector<ListedMonitor> asked = c.displays;
        for (ListedMonitor& m : asked) m.primary = false;
        ASSERT_EQ(unmarked, asked) << "xrandr lists other monitors than the case sets up";
        EXPECT_EQ(monitorsCaptureLists(), expected);
        for (const ListedMonitor& m : c.displays) {
            const std::optional<CaptureDisplay> display = displayNamed(m.name);
            ASSERT_TRUE(display) << m;
            const std::optional<CapturePicture> shot = firstPicture(*display);
            ASSERT_TRUE(shot) << m;
            ASSERT_EQ(shot->width, int(m.bounds.width)) << m;
            ASSERT_EQ(shot->height, int(m.bounds.height)) << m;
            // Each panel's half of the picture is that panel's colour, the tiled one both.
            const int left = int(m.bounds.x), right = left + shot->width;
            const int greenColumns = std::max(0, std::min(right, kWidth) - left);
            EXPECT_EQ(countNearIn(*shot, 0, greenColumns, kGreen), greenColumns * kHeight) << m;
            EXPECT_EQ(countNearIn(*shot, greenColumns, shot->width, kRed), (shot->width - greenColumns) * kHeight) << m;
        }
        deleteMonitors(session_, names);
    }
}

// A server before RandR 1.5 knows no monitors: its connected outputs are the displays, each
// known by its output, even where a newer client would see one monitor over both.
TEST_F(X11MonitorDisplaysOnTwoOutputs, AServerBeforeMonitorsGivesItsOutputs) {
    const auto names = setMonitors(session_, {"wall auto DUMMY0,DUMMY1"});
    ASSERT_EQ(monitorsXrandrLists(session_).size(), 1u);
    std::vector<CaptureDisplay> outputs = X11Connection::open({})->displays(3);
    ASSERT_EQ(outputs.size(), 2u);
    std::vector<ListedMonitor> shown;
    for (const CaptureDisplay& d : outputs) {
        shown.push_back({d.name, d.bounds, false});
        EXPECT_EQ(d.pixelWidth, kWidth) << d.name;
        EXPECT_EQ(d.pixelHeight, kHeight) << d.name;
    }
    EXPECT_EQ(shown, (std::vector<ListedMonitor>{{"DUMMY0", {0, 0, kWidth, kHeight}, false},
                                                 {"DUMMY1", {kWidth, 0, kWidth, kHeight}, false}}));
    EXPECT_NE(outputs[0].displayID, outputs[1].displayID);
    // The output xrandr calls primary is the main one; with none, the one at the origin.
    const std::string query = session_.run("xrandr", {"--query"});
    const bool anyPrimary = query.find(" connected primary") != std::string::npos;
    for (const CaptureDisplay& d : outputs)
        EXPECT_EQ(d.isMain, anyPrimary ? query.find(d.name + " connected primary") != std::string::npos : d.bounds.x == 0)
            << query;
    deleteMonitors(session_, names);
}

// Without RandR at all the screen is the one display, known by its root window.
TEST(X11MonitorDisplaysWithoutRandR, AreTheWholeScreen) {
    ORVIK_REQUIRE_TOOL("Xvfb");
    XvfbSession session;
    session.start({"-extension", "RANDR"}, false);
    ASSERT_TRUE(session.error.empty()) << session.error;
    auto x = X11Connection::open({});
    ASSERT_FALSE(x->hasExtension("RANDR"));
    CaptureDisplay screen;
    screen.displayID = x->root();
    screen.name = "screen";
    screen.bounds = {0, 0, 1280, 800};
    screen.pixelWidth = 1280;
    screen.pixelHeight = 800;
    screen.isMain = true;
    EXPECT_EQ(CaptureContent::currentDisplays(), std::vector<CaptureDisplay>{screen});
}

}  // namespace
}  // namespace platform::capture::testing
