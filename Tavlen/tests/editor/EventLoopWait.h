#pragma once
// Turning the event loop while a test waits on something that arrives through it.
#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

namespace tavlen::testing {

// Turns the event loop until `done`, for at most `seconds` (a bound on waits, not a measure).
inline bool pumpUntil(const std::function<bool()>& done, double seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

inline void pumpFor(double seconds) {
    pumpUntil([] { return false; }, seconds);
}

}  // namespace tavlen::testing
