#pragma once
// What the application tests share: the user's settings of the run in a folder of its own, the
// interface language installed as the application installs it, and keys typed into a window
// the way the window system delivers them (shortcut override first, then the key press).
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/app/interface/AppLanguage.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <QSettings>
#include <QTest>
#include <QWidget>

#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace tavlen::testing {

// The shared stores read the user's settings: point them at a folder of the test run.
inline void isolateSettings() {
    // Lives to the end of the process (the stores made later go before it).
    static TempFolder folder;
    static const bool ready = [] {
        ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
        // The application's data too: a launch writes the helper's provider marker there.
        ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
        ::unsetenv("LANGUAGE");
        ::setenv("LANG", "en_US.UTF-8", 1);
        ensureApplication();
        QSettings settings(QString::fromStdString((folder.path() / "lookup.ini").string()), QSettings::IniFormat);
        installInterfaceLanguage(settings);
        return true;
    }();
    (void)ready;
    ensureApplication();
}

// Where the pictures of the application tests go: TAVLEN_SHOTS/app when set, else a temporary folder.
inline std::filesystem::path appShots() {
    const QByteArray env = qgetenv("TAVLEN_SHOTS");
    const std::filesystem::path folder = env.isEmpty() ? std::filesystem::temp_directory_path() / "orvik-app-shots"
                                                       : std::filesystem::path(env.toStdString()) / "app";
    std::filesystem::create_directories(folder);
    return folder;
}

// The picture of a window once its layout and painting have settled.
inline QImage settledPicture(QWidget& window) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until) tavlen::testing::turnEvents(20);
    return window.grab().toImage();
}

// A key typed while `window` is the active window: it goes to the window's focus widget (the
// window itself without one), and the window's shortcuts see it as they see a real key.
inline void typeKey(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
    QTest::keyClick(target, key, modifiers);
}

}  // namespace tavlen::testing
