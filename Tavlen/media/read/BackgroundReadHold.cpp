/*
 * Counts the live scopes under one mutex, and lets background readers sleep on a condition
 * variable until the count is back at zero.
 */
#include "Tavlen/media/read/BackgroundReadHold.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tavlen {

namespace {
struct Holds {
    std::mutex mutex;
    std::condition_variable released;
    int count = 0;
};
Holds& holds() {
    static auto* h = new Holds();  // leaked on purpose: a reader may still ask while statics end
    return *h;
}
}  // namespace

BackgroundReadHold::Scope::Scope() {
    std::lock_guard lock(holds().mutex);
    ++holds().count;
}

BackgroundReadHold::Scope::~Scope() {
    {
        std::lock_guard lock(holds().mutex);
        --holds().count;
    }
    holds().released.notify_all();
}

bool BackgroundReadHold::held() {
    std::lock_guard lock(holds().mutex);
    return holds().count > 0;
}

// `cancelled` is called with the mutex locked, so it must not call held() or create or end a
// Scope. The 50 ms limit is what gets it asked again, as only an ending Scope notifies.
void BackgroundReadHold::waitWhileHeld(const std::function<bool()>& cancelled) {
    std::unique_lock lock(holds().mutex);
    while (holds().count > 0) {
        if (cancelled && cancelled()) return;
        holds().released.wait_for(lock, std::chrono::milliseconds(50));
    }
}

}  // namespace tavlen
