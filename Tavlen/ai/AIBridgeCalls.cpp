/*
 * Tracks each call by id from waiting through running to finished, or to dropped when it is given
 * up before it starts. One lock guards every change, so when markRunning() and abandon() race for
 * a waiting call, exactly one of them wins. Ended calls stay readable until settle() pushes them
 * out, oldest first.
 */
#include "Tavlen/ai/AIBridgeCalls.h"

namespace tavlen {

void AIBridgeCalls::begin(const std::string& id) {
    std::lock_guard guard(lock_);
    states_[id] = {CallState::waiting, nextSerial_++};
}

bool AIBridgeCalls::markRunning(const std::string& id) {
    std::lock_guard guard(lock_);
    auto it = states_.find(id);
    if (it == states_.end()) {
        states_[id] = {CallState::running, nextSerial_++};
        return true;
    }
    if (it->second.state == CallState::dropped) return false;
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
    // A call that is already running is left alone, and the returned state tells the caller it
    // came too late.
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

// The caller holds lock_. If an id settled with serial 4 and was begun again with serial 9,
// dropping the old queue item leaves the live record in place.
void AIBridgeCalls::settle(const std::string& id, Entry& entry) {
    settled_.emplace_back(id, entry.serial);
    while (settled_.size() > keep) {
        const auto& [oldest, serial] = settled_.front();
        // A call begun again under the same id since is not the one that settled then.
        if (auto it = states_.find(oldest); it != states_.end() && it->second.serial == serial) states_.erase(it);
        settled_.pop_front();
    }
}

}  // namespace tavlen
