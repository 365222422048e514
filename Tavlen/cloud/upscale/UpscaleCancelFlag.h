#pragma once
// The stop sign of one upscale run, shared between the caller's thread and the trim: set once,
// never cleared; read and written only under its lock.
#include <mutex>

namespace tavlen {

class UpscaleCancelFlag {
public:
    void cancel() {
        std::lock_guard<std::mutex> hold(lock_);
        cancelled_ = true;
    }
    bool isCancelled() const {
        std::lock_guard<std::mutex> hold(lock_);
        return cancelled_;
    }

private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
};

}  // namespace tavlen
