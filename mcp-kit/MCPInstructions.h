#pragma once
// The instructions text that "initialize" and "server/discover" give the AI client.

#include "mcp-kit/MCPProvider.h"

#include <string>

namespace mcpkit::MCPInstructions {

// Composed once.
const std::string& text();
// The same text whatever the providers: the paid line always stays.
const std::string& text(const MCPProviderSet& providers);

}  // namespace mcpkit::MCPInstructions
