#include "Tavlen/ai/AIBridgeService.h"

#include "Tavlen/ai/AIBridgeServer.h"
#include "Tavlen/ai/AIProjectTools.h"
#include "Tavlen/ai/AIToolRouter.h"
#include "Tavlen/ai/AIViewTools.h"
#include "Tavlen/media/MainThread.h"

#include <chrono>

namespace tavlen {

namespace {

// The router and the project tools live on the main thread; the server hands calls to them there.
class AIBridge : public AIBridgeService {
public:
    AIBridge(OpenProjects& registry, std::function<std::optional<double>()> watchdogStuckSeconds)
        : tools_(registry, jobs_, runID()),
          views_(registry),
          server_(
              [this](const mcpkit::MCPBridge::Request& request, std::function<bool()> onStart, AIToolRouter::Reply reply) {
                  router_.handleToolCall(request, std::move(onStart), std::move(reply));
              },
              options(std::move(watchdogStuckSeconds))) {
        tools_.install(router_);
        views_.install(router_);
    }
    void start() override { server_.start(); }
    void stop() override { server_.stop(); }

private:
    // Stamps of an earlier run are told apart by this prefix.
    static std::string runID() {
        return std::to_string(std::chrono::system_clock::now().time_since_epoch().count() % 1000000000);
    }
    static AIBridgeServer::Options options(std::function<std::optional<double>()> stuck) {
        AIBridgeServer::Options result;
        result.watchdogStuckSeconds = std::move(stuck);
        return result;
    }

    AIToolRouter router_;
    AIJobs jobs_;
    AIProjectTools tools_;
    AIViewTools views_;
    AIBridgeServer server_;
};

}  // namespace

std::unique_ptr<AIBridgeService> makeAIBridgeService(OpenProjects& registry,
                                                     std::function<std::optional<double>()> watchdogStuckSeconds) {
    return std::make_unique<AIBridge>(registry, std::move(watchdogStuckSeconds));
}

}  // namespace tavlen
