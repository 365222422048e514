#pragma once
// The launch's prune of optimized media, watched from a test: the shared optimized-media
// queue held until released, so a test sees what waits on it, and what one prune was given.
#include "Tavlen/media/read/MediaRead.h"

#include <atomic>
#include <future>
#include <memory>

namespace tavlen::testing {

class HeldProxyQueue {
public:
    HeldProxyQueue() {
        MediaRead::proxy().add([gate = gate_] { gate->get_future().wait(); });
    }
    ~HeldProxyQueue() { release(); }
    HeldProxyQueue(const HeldProxyQueue&) = delete;
    HeldProxyQueue& operator=(const HeldProxyQueue&) = delete;
    void release() {
        if (!released_) gate_->set_value();
        released_ = true;
    }

private:
    std::shared_ptr<std::promise<void>> gate_ = std::make_shared<std::promise<void>>();
    bool released_ = false;
};

// Shared with the prune, which may run after the test's delegate has gone.
struct PruneRun {
    std::promise<int> days;
    std::atomic<bool> offMain{false};
};

}  // namespace tavlen::testing
