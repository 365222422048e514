// The region indicator on a real X server: the dim measured on screen over a known colour, with
// and without a compositor, and clicks that go through it to the program below.
#include "Tavlen/editor/recording/RecorderX11Window.h"
#include "Tavlen/editor/recording/ScreenRecordingControlPanel.h"
#include "Tavlen/editor/recording/RecordingScreens.h"
#include "Tavlen/editor/recording/ScreenRecordingRegionIndicator.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "Tavlen/tests/editor/recording/RecorderXSupport.h"
#include "Tavlen/tests/editor/timelineview/TimelineXSession.h"
#include "platform/capture/CaptureContent.h"
#include "platform/capture/X11ScreenCapture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace tavlen {
namespace {

using platform::capture::testing::ColourWindow;
using platform::capture::testing::XvfbSession;
using testing::pumpUntil;

ORVIK_X_SESSION_CASE(RegionIndicatorOnX)

constexpr std::uint32_t kBackdrop = 0x4080C0;
// The recorded region on the primary screen, in global coordinates.
const ScreenRect kHole{400, 300, 400, 300};

int channel(std::uint32_t rgb, int shift) { return int((rgb >> shift) & 0xFF); }

// Whether `seen` is `expected` with every channel times `factor`, within `slack`.
bool dimmedBy(std::uint32_t seen, std::uint32_t expected, double factor, int slack = 3) {
    for (int shift : {16, 8, 0})
        if (std::abs(channel(seen, shift) - int(std::lround(channel(expected, shift) * factor))) > slack) return false;
    return true;
}

bool isRed(std::uint32_t rgb) { return channel(rgb, 16) > 200 && channel(rgb, 8) < 90 && channel(rgb, 0) < 90; }

class RegionIndicatorOnX : public ::testing::Test {
protected:
    void SetUp() override {
        ORVIK_X_SESSION_SET_UP(RegionIndicatorOnX);
        ORVIK_REQUIRE_TOOL("xterm");
        ORVIK_REQUIRE_TOOL("xcompmgr");
        ORVIK_REQUIRE_TOOL("import");
        ORVIK_REQUIRE_TOOL("xwininfo");
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        backdrop_.emplace(screen.x(), screen.y(), screen.width(), screen.height(), kBackdrop, true, "orvik backdrop");
    }

    void startCompositor() {
        ASSERT_NE(tools_.spawn("xcompmgr", {}), 0);
        ASSERT_TRUE(pumpUntil([] { return recorderx11::compositorRunning(); })) << "xcompmgr took no _NET_WM_CM_S0";
        testing::pumpFor(0.3);
    }

    std::unique_ptr<ScreenRecordingRegionIndicator> showIndicator() {
        QScreen* screen = QGuiApplication::primaryScreen();
        const std::uint32_t display = recordingDisplayID(screen);
        EXPECT_EQ(recordingScreen(display), screen) << "display " << display << " of screen " << screen->name().toStdString();
        ScreenRecordingCoordinateMapper::DisplayGeometry geometry;
        const QRect g = screen->geometry();
        geometry.boundsInPoints = {double(g.x()), double(g.y()), double(g.width()), double(g.height())};
        geometry.pixelSize = {double(g.width()), double(g.height())};
        const ScreenRect local = ScreenRecordingCoordinateMapper::displayLocalRect(kHole, geometry);
        auto indicator = ScreenRecordingRegionIndicator::show(ScreenRecordingSource::region(display, local), geometry);
        EXPECT_NE(indicator, nullptr);
        if (!indicator) return nullptr;
        const auto id = std::uint32_t(indicator->panel()->winId());
        EXPECT_TRUE(pumpUntil([&] { return testing::windowFacts(tools_, id).viewable; }));
        testing::pumpFor(0.5);  // painted and composited
        return indicator;
    }

    void shoot(const std::string& name) {
        const auto file = testing::shotFolder("orvik-recorder-shots") / ("region-indicator-" + name + ".png");
        tools_.run("import", {"-window", "root", file.string()});
    }

    XvfbSession tools_;  // not started: runs the tools on the session's display
    std::optional<ColourWindow> backdrop_;
};

TEST_F(RegionIndicatorOnX, DimsOutsideTheRegionAndOutlinesItJustOutside) {
    startCompositor();
    auto indicator = showIndicator();
    ASSERT_NE(indicator, nullptr);
    shoot("composited");
    const std::uint32_t outside = testing::rootPixel(tools_, 150, 120);
    const std::uint32_t inside = testing::rootPixel(tools_, 402, 302);
    const std::uint32_t centre = testing::rootPixel(tools_, 600, 450);
    EXPECT_TRUE(dimmedBy(outside, kBackdrop, 0.86)) << std::hex << outside;
    EXPECT_EQ(inside, kBackdrop) << std::hex << inside;
    EXPECT_EQ(centre, kBackdrop) << std::hex << centre;
    // The outline: the two pixels around the hole on every side, none inside it.
    for (const auto& [x, y] : {std::pair{398, 450}, {399, 450}, {800, 450}, {801, 450}, {600, 298}, {600, 299}, {600, 600},
                               {600, 601}})
        EXPECT_TRUE(isRed(testing::rootPixel(tools_, x, y))) << x << "," << y;
    for (const auto& [x, y] : {std::pair{400, 450}, {799, 450}, {600, 300}, {600, 599}})
        EXPECT_EQ(testing::rootPixel(tools_, x, y), kBackdrop) << x << "," << y;
    EXPECT_TRUE(dimmedBy(testing::rootPixel(tools_, 396, 450), kBackdrop, 0.86)) << "the outline is two pixels wide";
    indicator->orderOut();
}

// One complete picture of the main display as a recording of it takes it, leaving out
// `excluded`; empty when none came.
std::optional<platform::capture::CapturePicture> recordedPicture(std::vector<std::uint32_t> excluded) {
    using namespace platform::capture;
    const CaptureContent content = CaptureContent::current();
    const CaptureDisplay* main = content.mainDisplay();
    if (!main) return std::nullopt;
    CaptureContentFilter filter;
    filter.displayID = main->displayID;
    filter.excludedWindowIDs = std::move(excluded);
    CaptureStreamConfiguration configuration;
    configuration.width = main->pixelWidth;
    configuration.height = main->pixelHeight;
    configuration.showsCursor = false;
    std::mutex lock;
    std::condition_variable came;
    std::optional<CapturePicture> picture;
    X11ScreenCapture capture(filter, configuration);
    capture.start(
        [&](CaptureSample sample, std::shared_ptr<void>) {
            if (!sample.picture) return;
            std::lock_guard guard(lock);
            if (!picture) picture = sample.picture;
            came.notify_all();
        },
        [](const std::string&) {});
    {
        std::unique_lock wait(lock);
        came.wait_for(wait, std::chrono::seconds(10), [&] { return picture.has_value(); });
    }
    capture.stop();
    return picture;
}

std::uint32_t pictureRGB(const platform::capture::CapturePicture& p, int x, int y) {
    const std::uint8_t* px = p.bytes->data() + std::size_t(y) * std::size_t(p.stride) + std::size_t(x) * 4;
    return (std::uint32_t(px[2]) << 16) | (std::uint32_t(px[1]) << 8) | px[0];
}

// The coordinator leaves the panel out by its window and everything marked with it: neither the
// dim, nor the outline, nor the panel is in the recording.
TEST_F(RegionIndicatorOnX, NeitherTheIndicatorNorThePanelIsInTheRecording) {
    startCompositor();
    auto indicator = showIndicator();
    ASSERT_NE(indicator, nullptr);
    ScreenRecordingControlPanel panel(ScreenRecordingPanelPlacement::bottomLeft, {});
    const std::uint32_t panelID = panel.orderFront();
    ASSERT_TRUE(pumpUntil([&] { return testing::windowFacts(tools_, panelID).viewable; }));
    testing::pumpFor(0.5);
    const auto panelFacts = testing::windowFacts(tools_, panelID);
    ASSERT_TRUE(dimmedBy(testing::rootPixel(tools_, 150, 120), kBackdrop, 0.86)) << "on screen it dims";

    const auto picture = recordedPicture({panelID});
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(pictureRGB(*picture, 150, 120), kBackdrop) << std::hex << pictureRGB(*picture, 150, 120);
    EXPECT_EQ(pictureRGB(*picture, 399, 450), kBackdrop) << "no outline";
    EXPECT_EQ(pictureRGB(*picture, 600, 450), kBackdrop);
    EXPECT_EQ(pictureRGB(*picture, panelFacts.x + panelFacts.width / 2, panelFacts.y + panelFacts.height / 2), kBackdrop)
        << "no panel";
    panel.orderOut();
    indicator->orderOut();
}

TEST_F(RegionIndicatorOnX, WithoutACompositorOnlyTheOutlineCoversTheScreen) {
    ASSERT_FALSE(recorderx11::compositorRunning());
    auto indicator = showIndicator();
    ASSERT_NE(indicator, nullptr);
    shoot("no-compositor");
    EXPECT_EQ(testing::rootPixel(tools_, 150, 120), kBackdrop) << "not covered black";
    EXPECT_EQ(testing::rootPixel(tools_, 600, 450), kBackdrop);
    EXPECT_EQ(testing::rootPixel(tools_, 400, 300), kBackdrop);
    EXPECT_TRUE(isRed(testing::rootPixel(tools_, 399, 450)));
    EXPECT_TRUE(isRed(testing::rootPixel(tools_, 600, 601)));
    indicator->orderOut();
}

TEST_F(RegionIndicatorOnX, ClicksInsideAndOutsideTheRegionReachTheProgramBelow) {
    backdrop_.reset();  // an unmanaged window stays above the programs the window manager maps
    startCompositor();
    const std::uint32_t below = testing::startXterm(tools_, "orvik-under-indicator", "60x15+700+500");
    const std::uint32_t other = testing::startXterm(tools_, "orvik-other-program", "30x8+1200+80");
    ASSERT_NE(below, 0u);
    ASSERT_NE(other, 0u);
    auto indicator = showIndicator();
    ASSERT_NE(indicator, nullptr);
    const auto frame = testing::windowFacts(tools_, below);
    ASSERT_LT(frame.x + 20, int(kHole.maxX()));
    ASSERT_GT(frame.x + frame.width - 10, int(kHole.maxX()));
    struct Case {
        const char* what;
        int x, y;
    } const cases[] = {{"inside the region", frame.x + 20, frame.y + 20},
                       {"outside the region", frame.x + frame.width - 10, frame.y + frame.height - 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testing::activate(tools_, other));
        indicator->panel()->raise();
        testing::pumpFor(0.2);
        tools_.run("xdotool", {"mousemove", "--sync", std::to_string(c.x), std::to_string(c.y)});
        const std::string under = tools_.run("xdotool", {"getmouselocation"});
        EXPECT_EQ(under.find("window:" + std::to_string(indicator->panel()->winId())), std::string::npos)
            << "the indicator takes no pointer: " << under;
        tools_.run("xdotool", {"click", "1"});
        EXPECT_TRUE(pumpUntil([&] { return testing::activeWindow(tools_) == below; }, 5))
            << "the click at " << c.x << "," << c.y << " went elsewhere: active " << testing::activeWindow(tools_)
            << " below " << below << " other " << other << " indicator " << indicator->panel()->winId() << " "
            << tools_.run("xdotool", {"getmouselocation"});
    }
    indicator->orderOut();
}

}  // namespace
}  // namespace tavlen
