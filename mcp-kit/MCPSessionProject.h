#pragma once
// The helper's memory of the projects its AI session opened or touched, and which of them is
// current; it fills the session and the project into every forwarded tool call.

#include "mcp-kit/MCPBridge.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mcpkit {

class MCPSessionProject {
public:
    explicit MCPSessionProject(std::string session);
    MCPSessionProject(const MCPSessionProject&) = delete;
    MCPSessionProject& operator=(const MCPSessionProject&) = delete;

    const std::string& session() const noexcept { return session_; }
    std::optional<MCPBridge::ProjectStamp> current() const;
    std::vector<MCPBridge::ProjectStamp> all() const;

    // A copy of the request carrying this session and the project it means.
    MCPBridge::Request stamp(const MCPBridge::Request& request) const;
    // Records the project stamp of a tool's answer.
    void note(std::string_view tool, const MCPBridge::Response& response);

    // Same project: isSameProject, or equal short ids from the same application run.
    static bool denotesSameProject(const MCPBridge::ProjectStamp& a, const MCPBridge::ProjectStamp& b);

private:
    const std::string session_;
    mutable std::mutex lock_;
    std::vector<MCPBridge::ProjectStamp> projects_;  // oldest first
    std::optional<MCPBridge::ProjectStamp> last_;
};

}  // namespace mcpkit
