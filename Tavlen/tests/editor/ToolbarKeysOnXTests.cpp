// The timeline toolbar's keys pressed as a person presses them, through the X server under
// openbox: every press acts, also when the presses follow each other faster than a button's
// click animation (a key pressed again at once, or held down). Runs in the entry
// tavlen_editor_tests.toolbar_keys_window_manager.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/toolbar/TimelineToolbar.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/XdoTool.h"
#include "Tavlen/tests/editor/QtTestApp.h"
#include "model/timeline/SettingsStore.h"

#include <QApplication>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace tavlen::testing {
namespace {

struct KeyCase {
    const char* name;
    QStringList keys;  // xdotool key names, sent one after the other 12 ms apart
    double zoomFactor;  // what they do to the horizontal zoom
};

TEST(ToolbarKeysOnX, EveryPressOfAZoomKeyActs) {
    app();
    if (!QGuiApplication::platformName().startsWith(QStringLiteral("xcb"))) {
        if (std::getenv("CI")) FAIL() << "no X server: tavlen_editor_tests.toolbar_keys_window_manager starts one";
        GTEST_SKIP() << "runs on an X server: tavlen_editor_tests.toolbar_keys_window_manager";
    }
    const KeyCase cases[] = {
        {"Zoom in twice", {"ctrl+equal", "ctrl+equal"}, 1.5 * 1.5},
        {"Zoom out three times", {"ctrl+minus", "ctrl+minus", "ctrl+minus"}, 1 / (1.5 * 1.5 * 1.5)},
        {"Zoom in four times", {"ctrl+equal", "ctrl+equal", "ctrl+equal", "ctrl+equal"}, std::pow(1.5, 4)},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        VideoEditProject project;
        project.setSettings(std::make_shared<InMemorySettingsStore>());
        PlayerClock clock{1.0 / 30};
        project.setPixelsPerSecond(100);
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle(QString::fromLatin1(c.name));
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(new TimelineToolbar(project, clock, window.get()));
        window->resize(1100, window->sizeHint().height());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(turnEventsUntil([&] { return QApplication::activeWindow() == window.get(); }, 15000))
            << "the window manager gave the window no focus";
        for (int i = 0; i < 5; ++i) turnEvents(30);
        QStringList args{"key", "--delay", "12"};
        args << c.keys;
        xdotool(args);
        const double expected = 100 * c.zoomFactor;
        turnEventsUntil([&] { return std::abs(project.pixelsPerSecond() - expected) < 1e-6; }, 10000);
        // Long enough for a lost press to have been acted on late.
        for (int i = 0; i < 20; ++i) turnEvents(25);
        EXPECT_NEAR(project.pixelsPerSecond(), expected, 1e-6);
        window.reset();
        turnEvents(50);
    }
}

}  // namespace
}  // namespace tavlen::testing
