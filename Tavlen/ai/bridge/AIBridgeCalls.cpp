#include "Tavlen/ai/bridge/AIBridgeCalls.h"

namespace tavlen {

void AIBridgeCalls::begin(const std::string& id) {
    std::lock_guard guard(lock_);
    Entry& entry = states_[id];
    // A call begun again under the same id is waiting again, no longer settled.
    if (entry.state == CallState::finished || entry.state == CallState::dropped) settled_.erase(entry.serial);
    entry = {CallState::waiting, nextSerial_++};
}

bool AIBridgeCalls::markRunning(const std::string& id) {
    std::lock_guard guard(lock_);
    auto it = states_.find(id);
    if (it == states_.end()) {
        states_[id] = {CallState::running, nextSerial_++};
        return true;
    }
    if (it->second.state == CallState::dropped) return false;
    if (it->second.state == CallState::finished) settled_.erase(it->second.serial);
    it->second.state = CallState::running;
    return true;
}

void AIBridgeCalls::finish(const std::string& id) {
    std::lock_guard guard(lock_);
    auto it = states_.find(id);
    if (it == states_.end() || it->second.state == CallState::dropped || it->second.state == CallState::finished)
        return;
    it->second.state = CallState::finished;
    settle(id, it->second);
}

AIBridgeCalls::CallState AIBridgeCalls::abandon(const std::string& id) {
    std::lock_guard guard(lock_);
    auto it = states_.find(id);
    if (it == states_.end()) return CallState::unknown;
    if (it->second.state == CallState::waiting) {
        it->second.state = CallState::dropped;
        settle(id, it->second);
    }
    return it->second.state;
}

AIBridgeCalls::CallState AIBridgeCalls::state(const std::string& id) const {
    std::lock_guard guard(lock_);
    auto it = states_.find(id);
    return it == states_.end() ? CallState::unknown : it->second.state;
}

void AIBridgeCalls::settle(const std::string& id, Entry& entry) {
    settled_.emplace(entry.serial, id);
    while (settled_.size() > keep) {
        const auto oldest = settled_.begin();
        states_.erase(oldest->second);
        settled_.erase(oldest);
    }
}

}  // namespace tavlen
