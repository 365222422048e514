#pragma once
// The registry of recent bridge calls and their states: what a health probe reports, and how a
// call whose helper gave up is dropped before it starts. Every operation holds the lock for its
// own few steps only.
#include "mcp-kit/MCPBridge.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace tavlen {

class AIBridgeCalls {
public:
    using CallState = mcpkit::MCPBridge::CallState;
    // Settled (finished or dropped) calls remembered; waiting and running ones are never forgotten.
    static constexpr std::size_t keep = 64;

    void begin(const std::string& id);
    // False when the call was dropped: the router must not run it.
    bool markRunning(const std::string& id);
    void finish(const std::string& id);
    // Drops a call that is still waiting; gives the state after that.
    CallState abandon(const std::string& id);
    CallState state(const std::string& id) const;

private:
    struct Entry {
        CallState state = CallState::waiting;
        std::uint64_t serial = 0;  // tells a call from an earlier one of the same id
    };
    void settle(const std::string& id, Entry& entry);

    mutable std::mutex lock_;
    std::map<std::string, Entry, std::less<>> states_;
    // Settled calls by the order they were registered in: the one registered first is forgotten
    // first, without a walk over the others.
    std::map<std::uint64_t, std::string> settled_;
    std::uint64_t nextSerial_ = 0;
};

}  // namespace tavlen
