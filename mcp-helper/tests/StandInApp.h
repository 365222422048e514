#pragma once
// A stand-in for the Orvik application's end of the bridge: listens on a socket with the
// kit's listener and answers tool calls, probes and catalogue requests as the test tells it.

#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPBridge.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvikmcp::testing {

class StandInApp {
public:
    using CallHandler = std::function<mcpkit::JSONValue(const mcpkit::MCPBridge::Request&)>;
    // Writes the answer to a tool call itself, byte by byte if it likes, on the connection.
    using RawAnswer = std::function<void(int fd, const mcpkit::MCPBridge::Request&)>;
    using ProbeHandler = std::function<std::optional<mcpkit::MCPBridge::Health>(const mcpkit::MCPBridge::Request&)>;

    explicit StandInApp(std::string socketPath);
    ~StandInApp();

    void start();
    // Ends listening and waits for the connections being served; a handler still running after
    // stopLimitSeconds aborts the test program with a message rather than hanging it.
    void stop();
    static constexpr int stopLimitSeconds = 60;

    // Tool calls: default answers {"tool": name} as JSON text, refusing unknown argument names
    // as the application's router does. A handler's null result hangs up without a line.
    void onCall(CallHandler handler);
    // Probes: default reports a main thread stuck 0 s and the call "running"; absent closes
    // the probe's connection without a line.
    void onProbe(ProbeHandler handler);
    void onRawAnswer(RawAnswer answer);
    void setCatalog(std::string fingerprint, mcpkit::JSONValue answer);

    // Slow calls wait here until released (or the stand-in stops).
    void holdCalls();
    void releaseCalls();
    bool waitWhileHeld() const;

    std::vector<mcpkit::MCPBridge::Request> requests() const;
    std::size_t count(std::string_view tool) const;

    static mcpkit::JSONValue defaultAnswer(const mcpkit::MCPBridge::Request& request);

private:
    void serve(int fd);

    const std::string path_;
    int listening_ = -1;
    std::thread acceptor_;
    std::vector<std::thread> connections_;
    mutable std::mutex lock_;
    mutable std::condition_variable released_;
    std::condition_variable served_;
    std::size_t serving_ = 0;  // connections whose serve() has not returned
    bool held_ = false;
    bool stopping_ = false;
    CallHandler callHandler_;
    ProbeHandler probeHandler_;
    RawAnswer rawAnswer_;
    std::string fingerprint_;
    mcpkit::JSONValue catalog_;
    std::vector<mcpkit::MCPBridge::Request> requests_;
};

// A fresh folder under /tmp, removed with everything in it at the end of the scope.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::string& path() const noexcept { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace orvikmcp::testing
