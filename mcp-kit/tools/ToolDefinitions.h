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

}  // namespace mcpkit::tools
