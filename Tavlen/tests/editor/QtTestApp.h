#pragma once
// The one QApplication of the editor tests, made on first use.

#include <QApplication>

namespace tavlen::testing {

inline QApplication& app() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "tavlen_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* created = new QApplication(argc, argv);
    return *created;
}

}  // namespace tavlen::testing
