#pragma once
// The cancel flag shared by the steps of one export: set from any thread, read by the work.
// A running step (a pre-render's child process, say) registers how to stop it, so that a
// cancel stops it at once instead of at its next check.
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace tavlen {

// What a step fails with once the token is cancelled.
class ExportCancelledError : public std::runtime_error {
public:
    ExportCancelledError() : std::runtime_error("The export was cancelled.") {}
};

class ExportCancellationToken {
public:
    // Sets the flag, then stops the active step (outside the lock, so the step may read the
    // token while it stops).
    void cancel() {
        std::function<void()> stop;
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
            stop = activeStop_;
        }
        if (stop) stop();
    }

    bool isCancelled() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

    void throwIfCancelled() const {
        if (isCancelled()) throw ExportCancelledError();
    }

    // Registers how to stop the running step; an empty function clears it. A step registered
    // after the cancel is stopped right away.
    void setActiveStop(std::function<void()> stop) {
        bool stopNow = false;
        {
            std::lock_guard lock(mutex_);
            activeStop_ = stop;
            stopNow = cancelled_ && stop;
        }
        if (stopNow) stop();
    }

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::function<void()> activeStop_;
};

using ExportCancellation = std::shared_ptr<ExportCancellationToken>;

}  // namespace tavlen
