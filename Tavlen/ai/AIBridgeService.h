#pragma once
// What the application's launch and termination need of the AI bridge server: start it when
// launching has finished, stop it (removing its socket) on termination. The AI area makes it.
#include "Tavlen/ai/ui/AIActivitySources.h"
#include "Tavlen/ai/project/AISettingsTools.h"

#include <functional>
#include <memory>
#include <optional>

namespace tavlen {

class AIAccessStore;
class AIReadGrants;

class AIBridgeService {
public:
    virtual ~AIBridgeService() = default;
    // Listens on the bridge socket; a failure is reported by the bridge and does not stop the launch.
    virtual void start() = 0;
    virtual void stop() = 0;
    // What the activity views read; the bridge keeps it alive as long as it lives.
    virtual AIActivitySources activity() { return {}; }
    // The permission mode and the read grants the settings tools use, for the Settings window.
    virtual AIAccessStore* accessStore() { return nullptr; }
    virtual AIReadGrants* readGrants() { return nullptr; }
};

class OpenProjects;
class ScreenRecordingCoordinator;

// The bridge over the open projects; the watchdog's stuck seconds while it runs (nothing while it
// does not) let a probe answer without waiting for the main thread. `settings` are the stores the
// settings tools read and write (an in-memory store when it names none). While `recorder` is busy
// the project tools refuse to open, create or close projects and no window comes forward; without
// one nothing records.
std::unique_ptr<AIBridgeService> makeAIBridgeService(OpenProjects& registry,
                                                     std::function<std::optional<double>()> watchdogStuckSeconds,
                                                     AIAppSettings settings = {},
                                                     ScreenRecordingCoordinator* recorder = nullptr);

}  // namespace tavlen
