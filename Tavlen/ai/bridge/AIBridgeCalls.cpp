/*
 * Tracks calls by id in a map, with a separate list keeping registration order for pruning. A call
 * goes from waiting to running to finished, or from waiting to dropped, and the shared lock makes
 * each step atomic.
 */
#include "Tavlen/ai/bridge/AIBridgeCalls.h"

#include <algorithm>

namespace tavlen {

void AIBridgeCalls::begin(const std::string& id) {
    std::lock_guard guard(lock_);
    states_[id] = CallState::waiting;
    order_.push_back(id);
    prune();
}

bool AIBridgeCalls::markRunning(const std::string& id) {
    std::lock_guard guard(lock_);
    CallState& state = states_[id];
    // Check and change share one lock hold, so a call can't be both dropped by abandon and started
    // here.
    if (state == CallState::dropped) return false;
    state = CallState::running;
    return true;
}

void AIBridgeCalls::finish(const std::string& id) {
    std::lock_guard guard(lock_);
    auto it = states_.find(id);
    if (it == states_.end() || it->second == CallState::dropped) return;
    it->second = CallState::finished;
    prune();
}

AIBridgeCalls::CallState AIBridgeCalls::abandon(const std::string& id) {
    std::lock_guard guard(lock_);
    auto it = states_.find(id);
    if (it == states_.end()) return CallState::unknown;
    if (it->second == CallState::waiting) it->second = CallState::dropped;
    return it->second;
}

AIBridgeCalls::CallState AIBridgeCalls::state(const std::string& id) const {
    std::lock_guard guard(lock_);
    auto it = states_.find(id);
    return it == states_.end() ? CallState::unknown : it->second;
}

// The caller must already hold the lock, which is not recursive.
void AIBridgeCalls::prune() {
    // Settled calls in the order they were registered; an id registered twice counts twice.
    std::vector<std::string> settled;
    for (const std::string& id : order_) {
        auto it = states_.find(id);
        if (it != states_.end() && (it->second == CallState::finished || it->second == CallState::dropped))
            settled.push_back(id);
    }
    std::size_t first = 0;
    // With 66 different settled ids, the two oldest go and 64 stay. Erasing an id removes its
    // every entry from the order list.
    while (settled.size() - first > keep) {
        const std::string oldest = settled[first++];
        states_.erase(oldest);
        std::erase(order_, oldest);
    }
}

}  // namespace tavlen
