#pragma once
// The application's end of the AI bridge: listens on the bridge socket, serves each connection
// (one request line, one answer line) on one of a few pooled connection threads, answers health
// probes and catalogue requests there, and hands every tool call to the main thread, which writes
// the answer. Peers of another user are refused.
#include "Tavlen/ai/AIBridgeCalls.h"
#include "Tavlen/ai/AIBridgeService.h"
#include "Tavlen/ai/AIToolRouter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavlen {

class AIBridgeServer : public AIBridgeService {
public:
    // Runs on the main thread; calls the reply once, now or later.
    using Handler = std::function<void(const mcpkit::MCPBridge::Request&, std::function<bool()> onStart,
                                       AIToolRouter::Reply reply)>;

    struct Options {
        // Empty: the path every end of the bridge computes for this account.
        std::string socketPath;
        // The watchdog's stuck seconds while it runs, nothing while it does not.
        std::function<std::optional<double>()> watchdogStuckSeconds;
        // Connections served at once; more are answered on the accept thread without reaching the
        // main thread, so a flood cannot pile up calls (and their request bytes) without bound.
        std::size_t maximumConnections = 16;
        std::size_t maximumLineBytes = mcpkit::MCPBridge::maximumLineBytes;
    };

    AIBridgeServer(Handler handler, Options options);
    ~AIBridgeServer() override;

    void start() override;
    // Removes the socket and ends every thread of the bridge: waiting connections give up their
    // call with "Orvik did not finish the call." rather than hold the process.
    void stop() override;

    std::optional<std::string> socketPath() const;
    double mainThreadStuckSeconds();
    AIBridgeCalls& calls() { return calls_; }

    static constexpr std::string_view unreadableText =
        "Orvik could not read the request from its AI helper. Ask the user to restart the AI app.";
    static constexpr std::string_view unfinishedText = "Orvik did not finish the call.";
    static constexpr std::string_view busyText =
        "Not done: Orvik is already serving many AI calls. Nothing was changed. Wait for the earlier calls to "
        "finish, then call again.";

private:
    // A pooled connection thread: in turn the one that accepts, and serves what it accepted,
    // until the bridge stops.
    void serveLoop(int listening, bool leads);
    // The next connection to serve; those beyond the bound are answered busy here. Nothing once
    // accepting has ended.
    std::optional<int> acceptConnection(int listening);
    // One connection's share of the bound: given back once its answer is made, so that a helper
    // that has its answer may call again at once, before the thread is done with the connection.
    struct Slot;
    void release(Slot& slot);
    // Hands the accepting on to another thread; under poolLock_.
    void passLead(int listening);
    // `passOn` runs before anything makes the connection wait longer than a moment.
    void handleConnection(int fd, const std::shared_ptr<Slot>& slot, const std::function<void()>& passOn);
    // The request line, read within the connection's time; `beforeWaiting` runs before a longer wait for
    // more of it.
    std::optional<std::string> readRequest(int fd, const std::function<void()>& beforeWaiting);
    void answerBusy(int fd);
    struct PendingCall;
    // The answer line to write (empty: nothing, or nothing more, to write).
    std::string answer(const std::string& line, int fd, const std::shared_ptr<Slot>& slot,
                       const std::function<void()>& beforeWaiting);
    mcpkit::MCPBridge::Response probe(const mcpkit::MCPBridge::Request& request);
    std::string waitForAnswer(const mcpkit::MCPBridge::Request& request, int fd, const std::shared_ptr<Slot>& slot,
                              const std::function<void()>& beforeWaiting);

    const Handler handler_;
    const Options options_;
    AIBridgeCalls calls_;

    mutable std::mutex lock_;  // guards socketPath_, listening_, unansweredPingSince_
    std::optional<std::string> socketPath_;
    int listening_ = -1;
    std::optional<std::chrono::steady_clock::time_point> unansweredPingSince_;

    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> unanswered_{0};  // connections taken whose answer is not written yet
    // The connection threads are made when connections need them, never more than one past the
    // bound, and stay for later connections: a call costs no thread creation once the pool has
    // grown. One of them at a time accepts.
    std::mutex poolLock_;  // guards everything below
    std::condition_variable leadFreeOrStopping_;
    bool leading_ = false;      // a thread accepts, or is about to
    bool acceptEnded_ = false;  // accept failed or the bridge stops: nobody accepts until a restart
    std::vector<int> serving_;  // being served; closed by their thread under poolLock_
    std::size_t idleThreads_ = 0;
    bool poolStopping_ = false;
    std::vector<std::thread> connectionThreads_;
};

}  // namespace tavlen
