#pragma once
// The catalogue of the 55 AI tools as listed to clients by "tools/list".

#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPProvider.h"
#include "mcp-kit/MCPToolDefinition.h"
#include "mcp-kit/MCPToolName.h"

#include <optional>
#include <stdexcept>
#include <vector>

namespace mcpkit::MCPCatalog {

// The listed "project" property that every project tool gains.
JSONValue projectProperty();

// The definition as its group builds it, or absent when this build has none for the tool.
std::optional<MCPToolDefinition> groupDefinition(MCPToolName name);

// The group's definition, completed: a tool that takes a project gets the "project"
// property in its object schema. Throws std::logic_error when the build has no definition.
MCPToolDefinition definition(MCPToolName name);

// Adds the "project" property to an object schema that has a "properties" object.
JSONValue withProjectProperty(const JSONValue& schema);

// All 55 tools in index order, whatever providers are enabled.
std::vector<MCPToolName> listed(const MCPProviderSet& providers);

// The JSON form of every listed tool, in index order.
JSONValue listJSON(const MCPProviderSet& providers);
JSONValue listJSON();

}  // namespace mcpkit::MCPCatalog
