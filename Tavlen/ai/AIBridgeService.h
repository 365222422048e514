#pragma once
// What the application's launch and termination need of the AI bridge server: start it when
// launching has finished, stop it (removing its socket) on termination. The AI area makes it.
#include <memory>

namespace tavlen {

class AIBridgeService {
public:
    virtual ~AIBridgeService() = default;
    // Listens on the bridge socket; a failure is reported by the bridge and does not stop the launch.
    virtual void start() = 0;
    virtual void stop() = 0;
};

// The bridge server, or nothing while the application has none.
std::unique_ptr<AIBridgeService> makeAIBridgeService();

}  // namespace tavlen
