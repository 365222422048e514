#pragma once
// The one application object of the media tests, made on first use: a QApplication, so
// that widget tests and event-loop tests can run in one process.
#include <QApplication>

namespace mediatest {

inline QApplication& app() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "media-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* created = new QApplication(argc, argv);
    return *created;
}

}  // namespace mediatest
