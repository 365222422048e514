#pragma once
// One catalogue entry as listed to AI clients.

#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPToolName.h"

#include <string>

namespace mcpkit {

struct MCPToolDefinition {
    MCPToolName name{};
    std::string title;
    std::string description;
    JSONValue inputSchema;  // always an object schema
    bool readOnly = false;
    bool destructive = false;
    bool openWorld = false;

    MCPToolDefinition() = default;
    MCPToolDefinition(MCPToolName name, std::string title, std::string description, JSONValue input,
                      bool readOnly, bool destructive, bool openWorld);

    // {"name", "title", "description", "inputSchema", "annotations": {title, readOnlyHint,
    // destructiveHint, idempotentHint (= readOnlyHint), openWorldHint}}.
    JSONValue json() const;

    friend bool operator==(const MCPToolDefinition&, const MCPToolDefinition&) = default;
};

}  // namespace mcpkit
