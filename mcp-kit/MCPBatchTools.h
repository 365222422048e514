#pragma once
// The three batch tools (edit_clips, set_texts, set_shapes), derived from their single-edit
// tools: a compact listed schema, and a full schema for checking call arguments.

#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPToolDefinition.h"
#include "mcp-kit/MCPToolName.h"

#include <optional>

namespace mcpkit::MCPBatchTools {

inline constexpr int maximumItems = 100;

// The listed definition (before the catalogue adds "project"); absent for other tools.
std::optional<MCPToolDefinition> definition(MCPToolName tool);

// The schema a batch call's arguments are checked against; absent for other tools.
std::optional<JSONValue> validationSchema(MCPToolName tool);

}  // namespace mcpkit::MCPBatchTools
