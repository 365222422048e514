// The region overlay on a real X server (Xvfb, openbox, xcompmgr) driven by real pointer and key
// events from xdotool: a region drawn, moved and resized, the label and Record following it,
// Record and Escape answering, and the dim measured in the screen's own pixels.
#include "Tavlen/editor/recording/RegionOverlayPanel.h"
#include "Tavlen/editor/recording/RegionSelectionView.h"
#include "Tavlen/editor/recording/ScreenRecordingRegionPanel.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "Tavlen/tests/editor/timelineview/TimelineXSession.h"
#include "platform/capture/CaptureContent.h"
#include "platform/capture/tests/XvfbSession.h"

#include <QCoreApplication>
#include <QImage>
#include <QPushButton>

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

class RegionSelectionOnX : public ::testing::Test {
protected:
    void SetUp() override {
        ORVIK_X_SESSION_SET_UP(RegionSelectionOnX);
        ORVIK_REQUIRE_TOOL("xcompmgr");
        ORVIK_REQUIRE_TOOL("import");
        ASSERT_TRUE(tools.spawn("xcompmgr", {}));
        ASSERT_TRUE(xt::eventually(compositorRuns)) << "xcompmgr took no compositing selection";
        background = std::make_unique<xt::ColourWindow>(0, 0, 1600, 1000, 0xC8C8C8u, true, "grey");
    }
    void TearDown() override {
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    void present() {
        panel = std::make_unique<ScreenRecordingRegionPanel>(RegionAspectRatio::free);
        panel->present(true, [this](std::optional<Result> r) { answers.push_back(r); });
        ASSERT_EQ(panel->panels().size(), 1u) << "Xvfb has one screen";
        view = panel->panels()[0]->selectionView();
        ASSERT_TRUE(until([&] { return greyAt(50, 50) && std::abs(*greyAt(50, 50) - kDimmedGrey) < 3; }))
            << "the overlay never dimmed the screen";
    }

    // Waits, handling Qt's events, until `done`; a bound for the X server's round trip.
    bool until(const std::function<bool()>& done) {
        return xt::eventually([&] {
            QCoreApplication::processEvents();
            return done();
        }, 20);
    }
    // The screen as the X server shows it.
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
    void xdotool(const std::vector<std::string>& args) { tools.run("xdotool", args); }
    // Presses at `from`, moves through the middle to `to` and lets go, as a hand would.
    void drag(QPoint from, QPoint to) {
        const QPoint mid = (from + to) / 2;
        xdotool({"mousemove", std::to_string(from.x()), std::to_string(from.y()), "mousedown", "1", "mousemove",
                 std::to_string(mid.x()), std::to_string(mid.y()), "mousemove", std::to_string(to.x()),
                 std::to_string(to.y()), "mouseup", "1"});
    }
    bool selectionBecomes(const ScreenRect& r) {
        return until([&] { return view->selection() == r && !view->drag(); });
    }

    xt::XvfbSession tools;  // not started: it runs the tools on the session's display
    std::unique_ptr<xt::ColourWindow> background;
    std::unique_ptr<ScreenRecordingRegionPanel> panel;
    RegionSelectionView* view = nullptr;
    std::vector<std::optional<Result>> answers;
};

}  // namespace

ORVIK_X_SESSION_CASE(RegionSelectionOnX)

TEST_F(RegionSelectionOnX, DrawMoveResizeAndRecordWithTheRealPointer) {
    present();
    const auto content = platform::capture::CaptureContent::current(false);
    ASSERT_NE(content.mainDisplay(), nullptr);
    EXPECT_EQ(view->screenRef().displayID, content.mainDisplay()->displayID) << "the screen's RandR output";
    EXPECT_EQ(QWidget::keyboardGrabber(), view) << "the overlay holds the keyboard";

    // The dim, in the screen's pixels: 0.28 of black outside the selection, nothing inside.
    const ScreenRect start = view->selection();
    const QImage first = screen("region-selection-start.png");
    EXPECT_NEAR(qRed(first.pixel(50, 50)), kDimmedGrey, 2.5);
    EXPECT_NEAR(qBlue(first.pixel(1550, 950)), kDimmedGrey, 2.5);
    EXPECT_EQ(qGreen(first.pixel(int(start.midX()), int(1000 - start.midY()))), kGrey) << "the selection is clear";

    // Draw (200, 150) → (700, 500) in root coordinates: y upward that is (200, 500, 500, 350).
    drag({200, 150}, {700, 500});
    ASSERT_TRUE(selectionBecomes({200, 500, 500, 350}));
    EXPECT_EQ(view->sizeLabel().text, "500 × 350 pt  ·  500 × 350 px");

    // Move it right and down, then into the left edge: it stops there, its size kept.
    drag({450, 325}, {750, 425});
    ASSERT_TRUE(selectionBecomes({500, 400, 500, 350}));
    drag({750, 425}, {0, 425});
    ASSERT_TRUE(selectionBecomes({0, 400, 500, 350}));

    // The bottom handle (250, 600) pulled down 100: only the height grows.
    drag({250, 600}, {250, 700});
    ASSERT_TRUE(selectionBecomes({0, 300, 500, 450}));

    // The right handle pulled in to 50 wide: too small, Record off, Return ignored.
    drag({500, 475}, {50, 475});
    ASSERT_TRUE(selectionBecomes({0, 300, 50, 450}));
    EXPECT_EQ(view->sizeLabel().text, "Too small — at least 64 × 64 pt");
    EXPECT_FALSE(view->recordButton()->isEnabled());
    ASSERT_TRUE(until([&] { return greyAt(25, 400) == kGrey; }));
    screen("region-selection-too-small.png");
    xdotool({"key", "Return"});
    // Widened again to 640: the key came before this drag, so it has been handled by now.
    drag({50, 475}, {640, 475});
    ASSERT_TRUE(selectionBecomes({0, 300, 640, 450}));
    EXPECT_TRUE(answers.empty()) << "Return on a too-small selection records nothing";
    EXPECT_TRUE(view->recordButton()->isEnabled());
    EXPECT_EQ(view->sizeLabel().text, "640 × 450 pt  ·  640 × 450 px");
    ASSERT_TRUE(until([&] { return greyAt(600, 300) == kGrey; }));
    screen("region-selection-usable.png");

    // Record, clicked where the button shows: the overlay closes and answers the region in
    // display-local points (y downward from the screen's top).
    const QPoint record = view->recordButton()->mapToGlobal(view->recordButton()->rect().center());
    xdotool({"mousemove", std::to_string(record.x()), std::to_string(record.y()), "click", "1"});
    ASSERT_TRUE(until([&] { return !answers.empty(); }));
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].has_value());
    EXPECT_EQ(answers[0]->displayID, content.mainDisplay()->displayID);
    EXPECT_EQ(answers[0]->rectInPoints, (ScreenRect{0, 250, 640, 450}));
    EXPECT_FALSE(panel->isOpen());
    EXPECT_TRUE(until([&] { return greyAt(50, 50) == kGrey && greyAt(1550, 950) == kGrey; }))
        << "the overlay left the screen";
}

TEST_F(RegionSelectionOnX, EscapeFromTheKeyboardAnswersNothing) {
    present();
    xdotool({"key", "Escape"});
    ASSERT_TRUE(until([&] { return !answers.empty(); }));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].has_value());
    EXPECT_TRUE(until([&] { return greyAt(50, 50) == kGrey; })) << "the overlay left the screen";
}
