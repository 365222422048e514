#pragma once
// Refuses a tool call whose arguments name a parameter or field the tool does not have,
// at any depth. Only names are checked, not types or values.

#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPToolName.h"

#include <optional>
#include <string>

namespace mcpkit::MCPArgumentCheck {

// The schema calls of the tool are checked against.
JSONValue checkingSchema(MCPToolName tool);
// The same, built once per process on first use (the catalogue is compiled in).
const JSONValue& sharedCheckingSchema(MCPToolName tool);

// Absent when the arguments are acceptable, else the sentence to return to the AI.
std::optional<std::string> problem(MCPToolName tool, const JSONValue& arguments);

}  // namespace mcpkit::MCPArgumentCheck
