#pragma once
// A single-shot timer of the AI's recording jobs: each job owns its timers, so nothing it
// scheduled outlives it. Tests hand in timers they fire themselves.
#include <chrono>
#include <functional>
#include <memory>

namespace tavlen {

class AIRecordingTimer {
public:
    virtual ~AIRecordingTimer() = default;
    // Calls `fire` once, on the main thread, after `delay` (0: at the next turn of the event
    // loop, never inside this call). Starting again replaces what was scheduled.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    // A QTimer of the calling (main) thread.
    static std::unique_ptr<AIRecordingTimer> onMainThread();
};

}  // namespace tavlen
