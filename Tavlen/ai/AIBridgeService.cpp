#include "Tavlen/ai/AIBridgeService.h"

#include "Tavlen/ai/AIBridgeServer.h"

namespace tavlen {

std::unique_ptr<AIBridgeService> makeAIBridgeService() { return nullptr; }

}  // namespace tavlen
