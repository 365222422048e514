// The region overlay on a real X server with two screens side by side (Xorg's dummy card with
// two RandR outputs, openbox, xcompmgr), driven by real pointer and key events from xdotool: a
// region drawn, moved and resized on the second screen, the label and Record following it,
// Record, Return and Escape answering, the dim measured in the screen's own pixels, and one
// monitor tiled over both outputs taken as one screen.
#include "Tavlen/editor/recording/RecordingScreens.h"
#include "Tavlen/editor/recording/RegionOverlayPanel.h"
#include "Tavlen/editor/recording/RegionSelectionView.h"
#include "Tavlen/editor/recording/ScreenRecordingRegionPanel.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "Tavlen/tests/editor/timelineview/TimelineXSession.h"
#include "platform/capture/CaptureContent.h"
#include "platform/capture/tests/XvfbSession.h"

#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tavlen;
namespace xt = platform::capture::testing;
using Result = ScreenRecordingRegionPanel::Result;

namespace {

// Each screen is 1280 × 800; the second starts at x 1280.
constexpr int kSide = 1280, kHeight = 800;
// The grey under the overlay, and what 0.28 of black over it leaves: 200 × 0.72.
constexpr int kGrey = 200;
constexpr double kDimmedGrey = kGrey * (1 - 0.28);

bool compositorRuns() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const char* name = "_NET_WM_CM_S0";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    bool owned = false;
    if (atom) {
        auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_NONE;
        std::free(owner);
        std::free(atom);
    }
    xcb_disconnect(c);
    return owned;
}

std::uint32_t outputNamed(const std::string& name) {
    std::string seen;
    for (const auto& d : platform::capture::CaptureContent::current(false).displays) {
        if (d.name == name) return d.displayID;
        seen += " " + d.name + "@" + std::to_string(int(d.bounds.x)) + "," + std::to_string(int(d.bounds.y));
    }
    ADD_FAILURE() << "no display " << name << " among:" << seen;
    return 0;
}

class RegionSelectionOnX : public ::testing::Test {
protected:
    void SetUp() override {
        ORVIK_X_SESSION_SET_UP(RegionSelectionOnX);
        ORVIK_REQUIRE_TOOL("xcompmgr");
        ORVIK_REQUIRE_TOOL("import");
        ASSERT_TRUE(tools.spawn("xcompmgr", {}));
        ASSERT_TRUE(xt::eventually(compositorRuns)) << "xcompmgr took no compositing selection";
        background = std::make_unique<xt::ColourWindow>(0, 0, 2 * kSide, kHeight, 0xC8C8C8u, true, "grey");
    }
    void TearDown() override {
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    void present() {
        panel = std::make_unique<ScreenRecordingRegionPanel>(RegionAspectRatio::free);
        panel->present(true, [this](std::optional<Result> r) { answers.push_back(r); });
        ASSERT_EQ(panel->panels().size(), 2u) << "two screens, two overlays";
        first = panel->panels()[0]->selectionView();
        second = panel->panels()[1]->selectionView();
        ASSERT_TRUE(until([&] { return dimmed(50, 50) && dimmed(kSide + 50, 50); }))
            << "the overlays never dimmed both screens";
    }

    // Waits, handling Qt's events, until `done`; a bound for the X server's round trip.
    bool until(const std::function<bool()>& done) {
        return xt::eventually([&] {
            QCoreApplication::processEvents();
            return done();
        }, 20);
    }
    // The screens as the X server shows them.
    QImage screen(const std::string& keepAs = {}) {
        const auto path = tavlen::testing::shotFolder("orvik-recorder-shots") /
                          (keepAs.empty() ? "region-selection-probe.png" : keepAs);
        tools.run("import", {"-window", "root", "png:" + path.string()});
        return QImage(QString::fromStdString(path.string()));
    }
    std::optional<int> greyAt(int x, int y) {
        const QImage s = screen();
        if (s.isNull() || !s.rect().contains(x, y)) return std::nullopt;
        return qGreen(s.pixel(x, y));
    }
    bool dimmed(int x, int y) {
        const auto g = greyAt(x, y);
        return g && std::abs(*g - kDimmedGrey) < 3;
    }
    void xdotool(const std::vector<std::string>& args) { tools.run("xdotool", args); }
    // On the second screen: presses at `from`, moves through the middle to `to` and lets go.
    void drag(QPoint from, QPoint to) {
        from.rx() += kSide;
        to.rx() += kSide;
        const QPoint mid = (from + to) / 2;
        xdotool({"mousemove", std::to_string(from.x()), std::to_string(from.y()), "mousedown", "1", "mousemove",
                 std::to_string(mid.x()), std::to_string(mid.y()), "mousemove", std::to_string(to.x()),
                 std::to_string(to.y()), "mouseup", "1"});
    }
    bool selectionBecomes(const ScreenRect& r) {
        return until([&] { return second->selection() == r && !second->drag(); });
    }

    xt::XvfbSession tools;  // not started: it runs the tools on the session's display
    std::unique_ptr<xt::ColourWindow> background;
    std::unique_ptr<ScreenRecordingRegionPanel> panel;
    RegionSelectionView* first = nullptr;
    RegionSelectionView* second = nullptr;
    std::vector<std::optional<Result>> answers;
};

}  // namespace

ORVIK_X_TWO_SCREEN_SESSION_CASE(RegionSelectionOnX)

TEST_F(RegionSelectionOnX, DrawMoveResizeAndRecordOnTheSecondScreen) {
    present();
    const std::uint32_t left = outputNamed("DUMMY0"), right = outputNamed("DUMMY1");
    ASSERT_NE(left, right);
    EXPECT_EQ(first->screenRef().displayID, left) << "each overlay knows its screen's RandR output";
    EXPECT_EQ(second->screenRef().displayID, right);
    EXPECT_EQ(panel->panels()[1]->geometry(), QRect(kSide, 0, kSide, kHeight));
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    EXPECT_EQ(recordingScreen(right), QGuiApplication::screens()[1]);
    EXPECT_EQ(recordingDisplayID(QGuiApplication::screens()[0]), left);
    EXPECT_EQ(recordingScreen(12345), nullptr);
    EXPECT_EQ(QWidget::keyboardGrabber(), first) << "the first screen's overlay holds the keyboard";

    // The dim, in the screen's pixels: 0.28 of black outside the selection, nothing inside.
    const ScreenRect start = second->selection();
    const QImage shot = screen("region-selection-start.png");
    EXPECT_NEAR(qRed(shot.pixel(50, 50)), kDimmedGrey, 2.5);
    EXPECT_NEAR(qBlue(shot.pixel(2 * kSide - 50, kHeight - 50)), kDimmedGrey, 2.5);
    EXPECT_EQ(qGreen(shot.pixel(kSide + int(start.midX()), int(kHeight - start.midY()))), kGrey)
        << "the selection is clear";

    // Draw (100, 100) → (600, 450) on the second screen: y upward that is (100, 350, 500, 350).
    drag({100, 100}, {600, 450});
    ASSERT_TRUE(selectionBecomes({100, 350, 500, 350}));
    EXPECT_EQ(second->sizeLabel().text, "500 × 350 pt  ·  500 × 350 px");

    // Move it right and down, then into the screen's left edge: it stops there, its size kept.
    drag({350, 275}, {650, 375});
    ASSERT_TRUE(selectionBecomes({400, 250, 500, 350}));
    drag({650, 375}, {0, 375});
    ASSERT_TRUE(selectionBecomes({0, 250, 500, 350}));

    // The bottom handle (250, 550) pulled down 100: only the height grows.
    drag({250, 550}, {250, 650});
    ASSERT_TRUE(selectionBecomes({0, 150, 500, 450}));

    // The right handle pulled in to 50 wide: too small, Record off.
    drag({500, 425}, {50, 425});
    ASSERT_TRUE(selectionBecomes({0, 150, 50, 450}));
    EXPECT_EQ(second->sizeLabel().text, "Too small — at least 64 × 64 pt");
    EXPECT_FALSE(second->recordButton()->isEnabled());
    ASSERT_TRUE(until([&] { return greyAt(kSide + 25, 300) == kGrey; }));
    screen("region-selection-too-small.png");
    // A click on the disabled Record does nothing.
    const QPoint offRecord = second->recordButton()->mapToGlobal(second->recordButton()->rect().center());
    xdotool({"mousemove", std::to_string(offRecord.x()), std::to_string(offRecord.y()), "click", "1"});

    // Widened again to 640: the click came before this drag, so it has been handled by now.
    drag({50, 425}, {640, 425});
    ASSERT_TRUE(selectionBecomes({0, 150, 640, 450}));
    EXPECT_TRUE(answers.empty()) << "a too-small selection records nothing";
    EXPECT_TRUE(second->recordButton()->isEnabled());
    EXPECT_EQ(second->sizeLabel().text, "640 × 450 pt  ·  640 × 450 px");
    ASSERT_TRUE(until([&] { return greyAt(kSide + 600, 300) == kGrey; }));
    screen("region-selection-usable.png");

    // Record, clicked where the button shows: both overlays close and the answer is the second
    // screen's output with the region in its local points (y downward from its top).
    const QPoint record = second->recordButton()->mapToGlobal(second->recordButton()->rect().center());
    xdotool({"mousemove", std::to_string(record.x()), std::to_string(record.y()), "click", "1"});
    ASSERT_TRUE(until([&] { return !answers.empty(); }));
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].has_value());
    EXPECT_EQ(answers[0]->displayID, right);
    EXPECT_EQ(answers[0]->rectInPoints, (ScreenRect{0, 200, 640, 450}));
    EXPECT_FALSE(panel->isOpen());
    EXPECT_TRUE(until([&] { return greyAt(50, 50) == kGrey && greyAt(2 * kSide - 50, kHeight - 50) == kGrey; }))
        << "both overlays left the screens";
}

TEST_F(RegionSelectionOnX, ReturnFromTheKeyboardConfirmsOnTheKeyOverlay) {
    present();
    xdotool({"key", "Return"});
    ASSERT_TRUE(until([&] { return !answers.empty(); }));
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].has_value());
    EXPECT_EQ(answers[0]->displayID, outputNamed("DUMMY0"));
    // The first screen's starting region: 0.6 of its width at 16:9, centred.
    EXPECT_EQ(answers[0]->rectInPoints, (ScreenRect{256, 184, 768, 432}));
    EXPECT_TRUE(until([&] { return greyAt(50, 50) == kGrey && greyAt(kSide + 50, 50) == kGrey; }));
}

TEST_F(RegionSelectionOnX, EscapeFromTheKeyboardAnswersNothing) {
    present();
    xdotool({"key", "Escape"});
    ASSERT_TRUE(until([&] { return !answers.empty(); }));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].has_value());
    EXPECT_TRUE(until([&] { return greyAt(50, 50) == kGrey && greyAt(kSide + 50, 50) == kGrey; }))
        << "the overlays left the screens";
}

// One monitor tiled over both outputs (`xrandr --setmonitor wall auto DUMMY0,DUMMY1`): Qt shows
// one screen, the recorder one display, and the overlay spans both panels as one; Return answers
// that display. Deleting the monitor gives the two screens back.
TEST_F(RegionSelectionOnX, AMonitorTiledOverBothOutputsIsOneScreenAndOneDisplay) {
    tools.run("xrandr", {"--setmonitor", "wall", "auto", "DUMMY0,DUMMY1"});
    struct Restore {
        xt::XvfbSession& tools;
        ~Restore() { tools.run("xrandr", {"--delmonitor", "wall"}); }
    } restore{tools};
    ASSERT_TRUE(until([] { return QGuiApplication::screens().size() == 1; })) << "Qt still shows the two outputs";
    const std::uint32_t wall = outputNamed("wall");
    ASSERT_NE(wall, 0u);
    EXPECT_EQ(platform::capture::CaptureContent::current(false).displays.size(), 1u);
    QScreen* screen = QGuiApplication::screens().front();
    EXPECT_EQ(screen->geometry(), QRect(0, 0, 2 * kSide, kHeight));
    EXPECT_EQ(recordingDisplayID(screen), wall);
    EXPECT_EQ(recordingScreen(wall), screen);

    panel = std::make_unique<ScreenRecordingRegionPanel>(RegionAspectRatio::free);
    panel->present(true, [this](std::optional<Result> r) { answers.push_back(r); });
    ASSERT_EQ(panel->panels().size(), 1u) << "one screen, one overlay";
    EXPECT_EQ(panel->panels()[0]->geometry(), QRect(0, 0, 2 * kSide, kHeight));
    EXPECT_EQ(panel->panels()[0]->selectionView()->screenRef().displayID, wall);
    ASSERT_TRUE(until([&] { return dimmed(50, 50) && dimmed(2 * kSide - 50, kHeight - 50); }))
        << "the overlay never dimmed both panels";
    xdotool({"key", "Return"});
    ASSERT_TRUE(until([&] { return !answers.empty(); }));
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].has_value());
    EXPECT_EQ(answers[0]->displayID, wall);
    EXPECT_TRUE(until([&] { return greyAt(50, 50) == kGrey && greyAt(2 * kSide - 50, kHeight - 50) == kGrey; }));
    panel.reset();

    tools.run("xrandr", {"--delmonitor", "wall"});
    EXPECT_TRUE(until([] { return QGuiApplication::screens().size() == 2; })) << "Qt did not get the two screens back";
}
