/*
 * Looks up a tool's provider; the enumerators need MCPProvider.h, since MCPToolName.h only
 * forward-declares the enum.
 */
#include "mcp-kit/MCPToolName.h"

#include "mcp-kit/MCPProvider.h"

namespace mcpkit {

std::optional<MCPProvider> provider(MCPToolName name) noexcept {
    if (name == MCPToolName::generateMedia || name == MCPToolName::upscaleClip) return MCPProvider::pellam;
    return std::nullopt;
}

}  // namespace mcpkit
