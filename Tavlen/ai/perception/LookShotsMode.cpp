#include "Tavlen/ai/perception/LookShotsMode.h"

#include "mcp-kit/MCPToolName.h"

namespace tavlen {

void LookShotsMode::run(LookRequest request) {
    request.done(AIToolRouter::notAvailable(mcpkit::MCPToolName::look));
}

}  // namespace tavlen
