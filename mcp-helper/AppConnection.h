#pragma once
// The helper's link to the running Orvik application: one fresh socket connection per tool
// call, launching the application when nothing listens, waiting through the call waiter,
// remembering the session's project and adopting a newer tool catalogue. Every failure comes
// back as a worded tool result with the error flag set.

#include "mcp-helper/CallWaiter.h"
#include "mcp-helper/HelperEnvironment.h"
#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPCatalogSync.h"
#include "mcp-kit/MCPSessionProject.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace orvikmcp {

class AppConnection {
public:
    class ConnectionFailure : public std::runtime_error {
    public:
        explicit ConnectionFailure(const std::string& message) : std::runtime_error(message) {}
        std::string message() const { return what(); }
    };

    struct Connected {
        int fd = -1;
        bool launched = false;
    };

    static constexpr const char* defaultIdentifier = "com.tavlen.Tavlen";
    static constexpr double launchWaitSeconds = 45;
    static constexpr double launchRetrySeconds = 0.3;

    explicit AppConnection(const Environment& environment);

    std::optional<std::string> appURL;
    std::string bundleIdentifier;
    std::string socketPath;
    std::string providersURL;
    std::string appVersion;
    bool mayLaunch = true;
    std::shared_ptr<mcpkit::MCPSessionProject> sessionProject;
    std::shared_ptr<CallWaiter> waiter;
    std::shared_ptr<mcpkit::MCPCatalogOverride> catalog;

    // Never fails: the application's tool result, or a worded error result.
    mcpkit::JSONValue call(const std::string& tool, const mcpkit::JSONValue& arguments,
                           const std::optional<std::string>& client) const;

    // Throws ConnectionFailure, or ForeignPeerError when another user's process listens.
    Connected connect() const;
    // Starts the application's executable detached; throws ConnectionFailure.
    void launchApp() const;
    std::optional<mcpkit::JSONValue> fetchCatalog() const;

    // The folder holding the orvik executable that the running helper belongs to.
    static std::optional<std::string> findAppBundle();

private:
    Connected connectAfterLaunch() const;
};

}  // namespace orvikmcp
