// The control panel on a real X server with a window manager: its place, its desktop state, the
// focus it leaves alone, Stop pressed with the pointer, and its pictures through a recording.
#include "Tavlen/editor/recording/ControlPanelView.h"
#include "Tavlen/editor/recording/ScreenRecordingControlPanel.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "Tavlen/tests/editor/recording/RecorderXSupport.h"
#include "Tavlen/tests/editor/timelineview/TimelineXSession.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using platform::capture::testing::XvfbSession;
using testing::pumpUntil;

ORVIK_X_SESSION_CASE(ControlPanelOnX)

class ControlPanelOnX : public ::testing::Test {
protected:
    // The xterm plays the program being recorded. It is made active here, so a test can later tell
    // whether the panel took the focus by comparing the active window with xterm_. An ASSERT that
    // fails in SetUp keeps the test body from running.
    void SetUp() override {
        ORVIK_X_SESSION_SET_UP(ControlPanelOnX);
        ORVIK_REQUIRE_TOOL("xterm");
        ORVIK_REQUIRE_TOOL("xwininfo");
        ORVIK_REQUIRE_TOOL("xprop");
        ORVIK_REQUIRE_TOOL("import");
        xterm_ = testing::startXterm(tools_, "orvik-recorded-program", "60x15+300+400");
        ASSERT_NE(xterm_, 0u);
        ASSERT_TRUE(testing::activate(tools_, xterm_));
    }

    // Shows the panel and waits until the server shows it; its X window.
    std::uint32_t show(ScreenRecordingControlPanel& panel) {
        // 0 would mean that there is no X window, as happens off X11; the queries after it need a
        // real id.
        const std::uint32_t id = panel.orderFront();
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(pumpUntil([&] { return testing::windowFacts(tools_, id).viewable; }));
        testing::pumpFor(0.3);  // the window manager's answer to the map and the first paint
        return id;
    }

    // Takes the picture from the root window, cropped to the panel's place, so it shows what is
    // really on the screen there, including anything that covers the panel. The crop is width x
    // height + x + y, such as 232x44+604+12. Only the file's existence is checked; what it shows
    // is for a person to look at.
    void shoot(std::uint32_t window, const std::string& name) {
        // Runs the event loop so that the last model change is painted before the picture is
        // taken.
        testing::pumpFor(0.2);
        const auto f = testing::windowFacts(tools_, window);
        const auto file = testing::shotFolder("orvik-recorder-shots") / ("control-panel-" + name + ".png");
        tools_.run("import", {"-window", "root", "-crop",
                              std::to_string(f.width) + "x" + std::to_string(f.height) + "+" + std::to_string(f.x) + "+" +
                                  std::to_string(f.y),
                              file.string()});
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    }

    XvfbSession tools_;  // not started: runs the tools on the session's display
    std::uint32_t xterm_ = 0;
};

TEST_F(ControlPanelOnX, SitsAtItsPlacementOnEveryDesktopWithoutTakingTheFocus) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        ScreenRecordingPanelPlacement placement;
        const char* what;
        QPoint expected;
    } const cases[] = {
        {ScreenRecordingPanelPlacement::topCenter, "top centre", {area.left() + area.width() / 2 - 116, area.top() + 12}},
        {ScreenRecordingPanelPlacement::bottomLeft, "bottom left", {area.left() + 12, area.top() + area.height() - 44 - 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new panel for each placement, so the position comes from the constructor's argument
        // and not from a later move.
        ScreenRecordingControlPanel panel(c.placement, {});
        const std::uint32_t id = show(panel);
        const auto facts = testing::windowFacts(tools_, id);
        EXPECT_EQ(QPoint(facts.x, facts.y), c.expected);
        EXPECT_EQ(facts.width, 232);
        EXPECT_EQ(facts.height, 44);
        const std::string state = tools_.run("xprop", {"-id", std::to_string(id), "_NET_WM_STATE"});
        EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
        // openbox keeps "on every desktop" as desktop 0xFFFFFFFF (it drops the sticky state from
        // the list): the panel stays on screen on another desktop.
        const std::string desktop = tools_.run("xprop", {"-id", std::to_string(id), "_NET_WM_DESKTOP"});
        // xprop prints the number in decimal: 4294967295 is 0xFFFFFFFF.
        EXPECT_NE(desktop.find("4294967295"), std::string::npos) << desktop;
        // xdotool counts desktops from 0, so "2" is the third one.
        tools_.run("xdotool", {"set_desktop", "2"});
        // The switch takes effect some time after the command returns, so the current desktop is
        // polled. rfind(text, 0) == 0 means "starts with", which leaves the line end in the tool's
        // output out of it.
        EXPECT_TRUE(pumpUntil([&] { return tools_.run("xdotool", {"get_desktop"}).rfind("2", 0) == 0; }));
        testing::pumpFor(0.2);
        EXPECT_TRUE(testing::windowFacts(tools_, id).viewable) << "on desktop 3 too";
        tools_.run("xdotool", {"set_desktop", "0"});
        EXPECT_TRUE(pumpUntil([&] { return tools_.run("xdotool", {"get_desktop"}).rfind("0", 0) == 0; }));
        // The xterm is on the first desktop, and switching away and back can move the focus, so it
        // is made active again before the focus is compared below.
        EXPECT_TRUE(testing::activate(tools_, xterm_));
        const std::string mark = tools_.run("xprop", {"-id", std::to_string(id), "_TAVLEN_CAPTURE_EXCLUDED"});
        EXPECT_NE(mark.find("= 1"), std::string::npos) << mark;
        EXPECT_EQ(testing::activeWindow(tools_), xterm_) << "the recorded program keeps the focus";
        panel.orderOut();
        // Waits until the panel is really gone, so that the next placement doesn't start with the
        // old window still on screen.
        EXPECT_TRUE(pumpUntil([&] { return !testing::windowFacts(tools_, id).viewable; }));
    }
}

TEST_F(ControlPanelOnX, StopPressedWithThePointerRunsTheActionAndLeavesTheFocus) {
    int stops = 0;
    ScreenRecordingControlPanel panel(ScreenRecordingPanelPlacement::topCenter, [&] { ++stops; });
    const std::uint32_t id = show(panel);
    const QPushButton* stop = panel.view().stopButton();
    // xdotool moves the pointer in screen coordinates, so the button's centre is mapped from its
    // own.
    const QPoint centre = stop->mapToGlobal(stop->rect().center());
    tools_.run("xdotool", {"mousemove", "--sync", std::to_string(centre.x()), std::to_string(centre.y())});
    tools_.run("xdotool", {"click", "1"});
    // The click travels through the X server and comes back as an event, so the count changes only
    // while the event loop runs.
    EXPECT_TRUE(pumpUntil([&] { return stops == 1; })) << "at " << centre.x() << "," << centre.y();
    EXPECT_EQ(testing::activeWindow(tools_), xterm_);

    // Finishing disables it: another press does nothing.
    panel.model().setFinalizing(true);
    testing::pumpFor(0.2);
    // The pointer still rests on Stop, so this press hits the same spot; the half second after it
    // gives a wrong second stop time to show up.
    tools_.run("xdotool", {"click", "1"});
    testing::pumpFor(0.5);
    EXPECT_EQ(stops, 1);

    // A drag on the background moves the panel, still without the focus.
    const auto before = testing::windowFacts(tools_, id);
    // Six pixels in from the corner is background, clear of the Stop button.
    tools_.run("xdotool", {"mousemove", "--sync", std::to_string(before.x + 6), std::to_string(before.y + 6)});
    // Press, move and release are sent apart, with the event loop running in between, so that the
    // panel handles the move while the button is held.
    tools_.run("xdotool", {"mousedown", "1"});
    testing::pumpFor(0.1);
    tools_.run("xdotool", {"mousemove", "--sync", std::to_string(before.x + 106), std::to_string(before.y + 206)});
    testing::pumpFor(0.2);
    tools_.run("xdotool", {"mouseup", "1"});
    EXPECT_TRUE(pumpUntil([&] {
        const auto after = testing::windowFacts(tools_, id);
        // The pointer went from +6,+6 to +106,+206, so the window must have moved by exactly 100
        // and 200.
        return after.x == before.x + 100 && after.y == before.y + 200;
    }));
    EXPECT_EQ(testing::activeWindow(tools_), xterm_);
    panel.orderOut();
}

TEST_F(ControlPanelOnX, ThroughACountdownARecordingAndItsFinish) {
    ScreenRecordingControlPanel panel(ScreenRecordingPanelPlacement::topCenter, {});
    auto& model = panel.model();
    // As the coordinator drives it: the countdown while the panel is up, then the ticks, the
    // low-disk warning and the finish.
    model.setCountdown(3);
    const std::uint32_t id = show(panel);
    shoot(id, "countdown-3");
    for (int left : {2, 1}) {
        model.setCountdown(left);
        shoot(id, "countdown-" + std::to_string(left));
        EXPECT_EQ(panel.view().countdownNumber()->text(), QString::number(left));
    }
    model.setCountdown(0);
    shoot(id, "countdown-0");
    model.setCountdown(std::nullopt);
    shoot(id, "recording-start");
    // No event loop runs between these ticks, so the picture shows only the last: 65 s, "1:05".
    for (double t : {0.5, 1.0, 1.5, 65.0}) model.setElapsed(t);
    shoot(id, "recording-1-05");
    EXPECT_EQ(panel.view().elapsedText()->text(), QString("1:05"));
    model.setWarning(std::string("Low disk space — stopping soon."));
    shoot(id, "recording-warning");
    // The warning is still set here, so this picture shows the finish together with the warning
    // line.
    model.setFinalizing(true);
    shoot(id, "finalizing");
    EXPECT_FALSE(panel.view().stopButton()->isEnabled());
    EXPECT_EQ(testing::activeWindow(tools_), xterm_);
    panel.orderOut();
    EXPECT_TRUE(pumpUntil([&] { return !testing::windowFacts(tools_, id).viewable; }));
}

}  // namespace
}  // namespace tavlen
