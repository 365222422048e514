#pragma once
// The clock and timer that waiting for the library stores polls by. The application's runs its
// timers on the main thread; a test hands in one it advances itself.
#include <chrono>
#include <functional>
#include <memory>

namespace tavlen {

class AudioLibraryWaitClock {
public:
    virtual ~AudioLibraryWaitClock() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
    // Runs `fire` once on the main thread after `delay`. Timers still pending when the clock is
    // destroyed never fire.
    virtual void after(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
};

// Single-shot Qt timers on the main thread, on the steady clock.
std::shared_ptr<AudioLibraryWaitClock> makeMainThreadWaitClock();

}  // namespace tavlen
