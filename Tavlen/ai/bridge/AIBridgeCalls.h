#pragma once
// The registry of recent bridge calls and their states: what a health probe reports, and how a
// call whose helper gave up is dropped before it starts. Every operation holds the lock for its
// own few steps only.
#include "mcp-kit/MCPBridge.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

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
    // Forgets the settled calls registered first while more than `keep` are settled.
    void prune();

    mutable std::mutex lock_;
    std::map<std::string, CallState, std::less<>> states_;
    // Ids in the order their calls were registered; an id registered twice stands twice.
    std::vector<std::string> order_;
};

}  // namespace tavlen
