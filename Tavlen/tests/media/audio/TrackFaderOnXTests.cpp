// The fader's reset clicks as a person makes them: real clicks through the X server (xdotool,
// under openbox). openbox takes an Alt-click on any window for itself, so there the double click
// is the one that resets the fader to 0 dB; a plain or a Ctrl-click only records itself.
// Runs in the entry tavlen_media_tests.fader_window_manager, which starts the X server.
#include "Tavlen/media/audio/TrackFaderView.h"
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/XdoTool.h"
#include "Tavlen/tests/editor/QtTestApp.h"

#include <QGuiApplication>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Counts the presses the window system delivers to one widget.
class PressCounter : public QObject {
public:
    explicit PressCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
            event->spontaneous())
            ++count;
        return false;
    }
};

TEST(TrackFaderOnX, ADoubleClickResetsToZeroDecibelsWhereTheWindowManagerTakesAltClicks) {
    app();
    if (QGuiApplication::platformName() != "xcb") {
        // CI runs it only in its window-manager entry, where an X server without it is a fault.
        if (std::getenv("CI")) FAIL() << "no X server: tavlen_media_tests.fader_window_manager starts one";
        GTEST_SKIP() << "runs on an X server: tavlen_media_tests.fader_window_manager";
    }
    QWidget window;
    window.resize(260, 80);
    auto* fader = new TrackFaderView(&window);
    fader->setGeometry(30, 33, 200, 14);
    std::vector<double> commits;
    fader->onCommit = [&](double g) { commits.push_back(g); };
    PressCounter presses(fader);
    window.move(60, 60);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(turnEventsUntil([&] { return window.isActiveWindow(); }))
        << "the window manager gave the window no focus";

    struct Case {
        const char* key;  // held during the click; empty for none
        const char* clicks;
        bool resets;
    };
    const Case cases[] = {{"ctrl", "1", false}, {"", "1", false}, {"", "2", true}, {"ctrl", "1", false}};
    const QPoint at = fader->mapToGlobal(QPoint(60, 7));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        commits.clear();
        fader->setValue(0.5);
        QThread::msleep(400);  // the case before is no first click of a double click
        const int before = presses.count;
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        if (*c.key) xdotool({"keydown", c.key});
        xdotool({"click", "--repeat", c.clicks, "--delay", "120", "1"});
        if (*c.key) xdotool({"keyup", c.key});
        ASSERT_TRUE(turnEventsUntil([&] { return presses.count > before; })) << "the click never reached the fader";
        for (int i = 0; i < 5; ++i) turnEvents(10);
        EXPECT_EQ(commits, c.resets ? std::vector<double>{1.0} : std::vector<double>{});
    }
}

}  // namespace
