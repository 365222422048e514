// The instant tooltip hangs over whatever lies under its control; a click there is meant for
// that, not for the tooltip. Real pointer moves and clicks through the X server (xdotool, under
// openbox), where a window that only ignores mouse events inside Qt still takes the click.
// Runs in the entry tavlen_media_tests.tooltip_window_manager, which starts the X server.
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/XdoTool.h"
#include "Tavlen/tests/editor/QtTestApp.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavlen;
using namespace tavlen::testing;

TEST(InstantTooltipOnX, AClickWhereTheTooltipHangsReachesTheControlBeneath) {
    app();
    if (QGuiApplication::platformName() != "xcb") {
        if (std::getenv("CI")) FAIL() << "no X server: tavlen_media_tests.tooltip_window_manager starts one";
        GTEST_SKIP() << "runs on an X server: tavlen_media_tests.tooltip_window_manager";
    }
    QWidget window;
    window.resize(240, 120);
    auto* above = new QPushButton("In", &window);
    above->setGeometry(20, 20, 200, 24);
    auto* below = new QPushButton("Out", &window);
    below->setGeometry(20, 48, 200, 24);  // where the tooltip of the one above hangs, 6 points under it
    instantHelp(above, [] { return QStringLiteral("How this text comes in"); });
    int clicked = 0;
    QObject::connect(below, &QPushButton::clicked, [&] { ++clicked; });
    window.move(60, 60);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(turnEventsUntil([&] { return window.isActiveWindow(); }))
        << "the window manager gave the window no focus";

    const QPoint on = above->mapToGlobal(QPoint(100, 12));
    const QPoint beneath = below->mapToGlobal(QPoint(100, 12));
    // Twice: the panel is made at the first showing and kept for every later one.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        xdotool({"mousemove", QString::number(on.x()), QString::number(on.y())});
        ASSERT_TRUE(turnEventsUntil([] { return InstantTooltipController::shared().isShowing(); }))
            << "the tooltip never showed";
        ASSERT_TRUE(InstantTooltipController::shared().panel()->geometry().contains(beneath))
            << "the tooltip does not hang over the control below";
        // Straight onto the control below in one move and a click at once, while the tooltip hangs there.
        xdotool({"mousemove", QString::number(beneath.x()), QString::number(beneath.y()), "click", "1"});
        EXPECT_TRUE(turnEventsUntil([&] { return clicked == round; })) << "the click never reached the control beneath";
    }
}
