#pragma once
// One turn of the event loop for a test that waits on something: what is pending is handled,
// and when nothing is, the thread sleeps until an event arrives or `ms` pass. A loop of
// processEvents alone never sleeps: a waiting test would spin a whole core, which on a small
// machine is taken from the case that runs beside it.
#include <QCoreApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace tavlen::testing {

inline void turnEvents(int ms = 5) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    // The timer is the event that ends the sleep at the latest.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Turns the event loop until `done` holds or `ms` pass; whether it holds then.
inline bool turnEventsUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) turnEvents(10);
    return done();
}

}  // namespace tavlen::testing
