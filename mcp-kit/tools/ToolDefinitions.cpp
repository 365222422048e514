#include "mcp-kit/tools/ToolDefinitions.h"

namespace mcpkit::tools {

std::optional<MCPToolDefinition> definition(MCPToolName) {
    return std::nullopt;
}

}  // namespace mcpkit::tools
