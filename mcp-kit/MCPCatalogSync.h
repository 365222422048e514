#pragma once
// Keeps a helper that outlived an application update in step with the application's tool
// catalogue: a fingerprint of each build's catalogue, and the helper's holder of a newer one.

#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPProvider.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mcpkit {

namespace MCPCatalogSync {

// Lower-case hexadecimal FNV-1a 64 of the encoded tools array (computed once).
const std::string& fingerprint();
// The same rule for any text, for checking and for the application's own use.
std::string fingerprint(std::string_view encodedTools);

// {"fingerprint", "tools": all 55 definitions, "providers": {}}
JSONValue catalogResult();
// {"tool_count": 55, "fingerprint"}
JSONValue statusJSON();

inline constexpr std::string_view refreshedNote =
    "Orvik was updated after this AI session started, so the session began with an older tool list. "
    "The helper now serves the current tools and schemas; the client may still cache the old ones. "
    "Reconnect Orvik in the AI client and start a new session if tools or parameters are missing. "
    "Repeating a request in this conversation does not guarantee a refresh.";

}  // namespace MCPCatalogSync

// One per helper process; every operation holds the lock for its own work only.
class MCPCatalogOverride {
public:
    MCPCatalogOverride() = default;
    MCPCatalogOverride(const MCPCatalogOverride&) = delete;
    MCPCatalogOverride& operator=(const MCPCatalogOverride&) = delete;

    // Whether the application's catalogue should be fetched and offered to adopt().
    bool needsRefresh(const std::optional<std::string>& appFingerprint) const;
    // Takes a catalogue answer; true when adopted. A malformed answer keeps what was held.
    bool adopt(const JSONValue& catalogue);
    // The pending notice, cleared.
    bool takeRefreshNotice();
    bool isActive() const;
    // The held tools in the application's order, or absent when nothing is held.
    std::optional<JSONValue> toolsJSON(const MCPProviderSet& providers) const;
    bool knows(std::string_view name) const;

private:
    mutable std::mutex lock_;
    std::optional<std::string> fingerprint_;
    std::vector<std::pair<std::string, JSONValue>> tools_;
    bool pendingNotice_ = false;
};

}  // namespace mcpkit
