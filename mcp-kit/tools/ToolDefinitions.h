#pragma once
// The listed definition of each tool whose schema the tool families build here
// (every tool except the batch tools edit_clips, set_texts and set_shapes).

#include "mcp-kit/MCPToolDefinition.h"
#include "mcp-kit/MCPToolName.h"

#include <optional>

namespace mcpkit::tools {

// The definition as its family builds it, before the catalogue adds the shared
// "project" property; nullopt for the batch tools.
std::optional<MCPToolDefinition> definition(MCPToolName name);

// The definition with the catalogue's shared "project" property added for the tools that
// take a project. Throws std::invalid_argument for the batch tools, which are built elsewhere.
MCPToolDefinition completedDefinition(MCPToolName name);

}  // namespace mcpkit::tools
