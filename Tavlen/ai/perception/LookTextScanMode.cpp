#include "Tavlen/ai/perception/LookTextScanMode.h"

#include "mcp-kit/MCPToolName.h"

namespace tavlen {

void LookTextScanMode::run(LookRequest request) {
    request.done(AIToolRouter::notAvailable(mcpkit::MCPToolName::look));
}

}  // namespace tavlen
