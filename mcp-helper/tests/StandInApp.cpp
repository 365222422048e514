/*
 * Plays the Orvik application for the tests: it listens on a Unix socket and answers one request
 * on each connection, then closes it. One thread accepts, and each connection is served on a
 * thread of its own. The handlers, the catalog, the recorded requests and the held and stopping
 * flags are shared under one lock, and a served request works with copies taken under it. Tests
 * may change the handlers while it runs; stop wakes what waits, then joins the threads.
 */
#include "mcp-helper/tests/StandInApp.h"

#include "mcp-kit/MCPArgumentCheck.h"
#include "mcp-kit/MCPCatalogSync.h"
#include "mcp-kit/MCPToolName.h"
#include "mcp-kit/MCPUnixSocket.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <sys/socket.h>
#include <unistd.h>

namespace orvikmcp::testing {

using mcpkit::JSONValue;
namespace Bridge = mcpkit::MCPBridge;
namespace Socket = mcpkit::MCPUnixSocket;

// Starts out with the fingerprint and catalog of the mcp-kit code built into the test; setCatalog
// puts others in their place.
StandInApp::StandInApp(std::string socketPath)
    : path_(std::move(socketPath)),
      fingerprint_(mcpkit::MCPCatalogSync::fingerprint()),
      catalog_(mcpkit::MCPCatalogSync::catalogResult()) {}

// A running thread may not be destroyed unjoined, so this stops first; after an earlier stop it
// does nothing.
StandInApp::~StandInApp() { stop(); }

void StandInApp::start() {
    // The socket listens before start returns, so a client may connect at once.
    listening_ = Socket::listen(path_);
    stopping_ = false;
    acceptor_ = std::thread([this] {
        for (;;) {
            const auto fd = Socket::accept(listening_);
            std::lock_guard guard(lock_);
            // stop sets the flag before it shuts the socket down, so an accept woken by that finds
            // it set here. A connection that slipped in at the same moment is closed unserved.
            if (stopping_) {
                if (fd) ::close(*fd);
                return;
            }
            if (!fd) continue;
            // Counted before the thread exists and under the lock, so stop cannot see zero while a
            // handler is about to begin.
            ++serving_;
            connections_.emplace_back([this, connection = *fd] {
                serve(connection);
                std::lock_guard done(lock_);
                --serving_;
                served_.notify_all();
            });
        }
    });
}

void StandInApp::stop() {
    if (listening_ < 0) return;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        held_ = false;
    }
    released_.notify_all();
    ::shutdown(listening_, SHUT_RDWR);
    // Joined before the socket is closed, so that accept cannot run on a descriptor number already
    // given to something else. From here on no connection is added.
    acceptor_.join();
    ::close(listening_);
    listening_ = -1;
    ::unlink(path_.c_str());
    std::vector<std::thread> connections;
    {
        std::unique_lock guard(lock_);
        // A handler that never returns would hang the test here for good: it fails it instead.
        if (!served_.wait_for(guard, std::chrono::seconds(stopLimitSeconds), [&] { return serving_ == 0; })) {
            std::fprintf(stderr, "StandInApp: %zu connection handler(s) still running %d s after stop; aborting\n",
                         serving_, stopLimitSeconds);
            std::fflush(stderr);
            std::abort();
        }
        // The threads are taken out under the lock but joined after it is released, because a
        // handler takes the same lock as its last act.
        connections.swap(connections_);
    }
    for (std::thread& connection : connections) connection.join();
}

void StandInApp::onCall(CallHandler handler) {
    std::lock_guard guard(lock_);
    callHandler_ = std::move(handler);
}

void StandInApp::onProbe(ProbeHandler handler) {
    std::lock_guard guard(lock_);
    probeHandler_ = std::move(handler);
}

void StandInApp::onRawAnswer(RawAnswer answer) {
    std::lock_guard guard(lock_);
    rawAnswer_ = std::move(answer);
}

// Both change under one lock, so no answer pairs a new fingerprint with an old catalog.
void StandInApp::setCatalog(std::string fingerprint, JSONValue answer) {
    std::lock_guard guard(lock_);
    fingerprint_ = std::move(fingerprint);
    catalog_ = std::move(answer);
}

// Sets the flag and blocks nothing by itself: a call is held when its handler calls waitWhileHeld.
void StandInApp::holdCalls() {
    std::lock_guard guard(lock_);
    held_ = true;
}

void StandInApp::releaseCalls() {
    {
        std::lock_guard guard(lock_);
        held_ = false;
    }
    released_.notify_all();
}

// Returns false when the application is being stopped, so that a handler can give up. After 30 s
// it returns although calls are still held.
bool StandInApp::waitWhileHeld() const {
    std::unique_lock guard(lock_);
    released_.wait_for(guard, std::chrono::seconds(30), [&] { return !held_; });
    return !stopping_;
}

std::vector<Bridge::Request> StandInApp::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

// Probes and catalog requests are recorded like calls, so they can be counted by their tool names
// too.
std::size_t StandInApp::count(std::string_view tool) const {
    std::lock_guard guard(lock_);
    std::size_t n = 0;
    for (const auto& request : requests_) n += request.tool == tool ? 1 : 0;
    return n;
}

// Arguments of a known tool are checked first, and a problem becomes an error result. Otherwise
// the answer names the tool: a call of "look" gives the text {"tool":"look"}.
JSONValue StandInApp::defaultAnswer(const Bridge::Request& request) {
    if (const auto tool = mcpkit::toolNameFromRaw(request.tool))
        if (const auto problem = mcpkit::MCPArgumentCheck::problem(*tool, request.arguments))
            return Bridge::textResult(*problem, true);
    return Bridge::textResult(JSONValue::object({{"tool", request.tool}}).encodedData(), false);
}

// Owns the descriptor and closes it before each return, so a raw answer handler must leave it
// open.
void StandInApp::serve(int fd) {
    // As the application does: only a peer of the same user is served.
    if (!Socket::peerIsSameUser(fd)) {
        ::close(fd);
        return;
    }
    Socket::setTimeouts(fd, 30);
    std::optional<std::string> line;
    try {
        // The whole request line within the time-out, however it trickles in.
        line = Socket::readLine(fd, Bridge::maximumLineBytes, 30);
    } catch (const std::exception&) {
    }
    const auto request = line ? Bridge::Request::decode(*line) : std::nullopt;
    if (!request) {
        ::close(fd);
        return;
    }
    CallHandler callHandler;
    ProbeHandler probeHandler;
    RawAnswer rawAnswer;
    std::string fingerprint;
    JSONValue catalog;
    {
        std::lock_guard guard(lock_);
        // Recorded before anything is answered, so a client that has its answer finds the request
        // already counted.
        requests_.push_back(*request);
        callHandler = callHandler_;
        probeHandler = probeHandler_;
        rawAnswer = rawAnswer_;
        fingerprint = fingerprint_;
        catalog = catalog_;
    }
    Bridge::Response response(request->id, JSONValue(), std::nullopt, std::nullopt, fingerprint);
    if (request->tool == Bridge::probeTool) {
        std::optional<Bridge::Health> health;
        // Without a handler the main thread is reported as stuck for 0 s, and a call state is
        // given when the probe names a call.
        if (probeHandler)
            health = probeHandler(*request);
        else
            health = Bridge::Health(0.0, request->arguments["call"] ? std::optional(Bridge::CallState::running)
                                                                    : std::nullopt);
        if (!health) {
            ::close(fd);
            return;
        }
        response.result = Bridge::textResult("probe", false);
        response.health = health;
    } else if (request->tool == Bridge::catalogTool) {
        response.result = catalog;
    } else if (rawAnswer) {
        // Comes before the call handler and writes its own bytes, so a test can send an answer
        // that is broken or cut short. Probes and catalog requests do not get here.
        rawAnswer(fd, *request);
        ::close(fd);
        return;
    } else {
        response.result = callHandler ? callHandler(*request) : defaultAnswer(*request);
        if (response.result.isNull()) {  // the handler asks to hang up without answering
            ::close(fd);
            return;
        }
    }
    // The client may have hung up by now; an exception leaving this thread would end the test
    // program.
    try {
        Socket::writeLine(fd, response.encoded());
    } catch (const std::exception&) {
    }
    ::close(fd);
}

TemporaryFolder::TemporaryFolder() {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name into it. The
    // short path also leaves room for a socket's name, whose whole path a Unix socket address
    // limits to about a hundred bytes.
    char pattern[] = "/tmp/orvik-mcp-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // With an error code remove_all reports a failure there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace orvikmcp::testing
