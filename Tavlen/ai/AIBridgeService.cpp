#include "Tavlen/ai/AIBridgeService.h"

namespace tavlen {

// No bridge server is built yet: tool calls get the helper's "not running" answer.
std::unique_ptr<AIBridgeService> makeAIBridgeService() { return nullptr; }

}  // namespace tavlen
