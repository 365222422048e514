#pragma once
// The main of a benchmark whose work draws or reads pictures through Qt, which wants an
// application object: an offscreen one for the whole run (a QApplication where widgets are
// measured).
#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace bench {

template <class Application = QGuiApplication>
int runWithGuiApplication(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
