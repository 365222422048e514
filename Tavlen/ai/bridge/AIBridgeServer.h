// The AI bridge: the socket server, its connections, calls, sessions, rounds, work queue, jobs and short ids.
#pragma once
// The application's end of the AI bridge: listens on the bridge socket, gathers each
// connection's request line without waiting on it, serves the request (one line in, one line
// out) on one of a few pooled connection threads, answers health probes and catalogue requests
// there, and hands every tool call to the main thread, which writes the answer. Peers of another
// user are refused.
#include "Tavlen/ai/bridge/AIBridgeCalls.h"
#include "Tavlen/ai/bridge/AIBridgeLine.h"
#include "Tavlen/ai/AIBridgeService.h"
#include "Tavlen/ai/router/AIToolRouter.h"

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

class QTimer;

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
        // Tool calls served at once; more are answered busy without reaching the main thread, so a
        // flood cannot pile up calls (and their request bytes) without bound. Only a whole request
        // counts: a connection still sending its line holds no place.
        std::size_t maximumConnections = 16;
        // Places past that bound that only the calls that are never ordered behind others
        // (get_status, get_settings, recipes, save_recipe, cancel_job; not get_job, which may
        // wait for its job) may take, with a thread each: one client's flood of long calls never
        // turns another client's status question away.
        std::size_t quickReserve = 4;
        std::size_t maximumLineBytes = mcpkit::MCPBridge::maximumLineBytes;
        // A connection whose whole request line has not arrived within this is closed unanswered.
        double requestSeconds = 120;
        // How often the bridge looks at its socket's name. After a failed listen it tries again:
        // the name may be taken by something that the user then removes. While it listens it
        // checks that the entry is still its own socket, and listens again when a cleaner of
        // /tmp removed it or something else took its place: no helper could reach it otherwise.
        double lookSeconds = 3;
    };

    AIBridgeServer(Handler handler, Options options);
    ~AIBridgeServer() override;

    // Listens on the bridge socket; after a failure it tries again every lookSeconds on the main
    // thread until it listens or stop() is called, and as often it looks whether the socket's
    // entry is still its own. Each new reason is logged once.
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
    static constexpr std::string_view busyText = mcpkit::MCPBridge::busyText;
    static constexpr std::string_view tooLargeText =
        "Not done: this request is larger than 64 MiB, the most Orvik reads in one call. Nothing was changed. "
        "Send less in one call (for example fewer items at a time), or pass files by path.";
    // Tool calls answered busy since the start, for load figures.
    std::size_t busyAnswers() const { return busyAnswers_; }

private:
    // A pooled connection thread: in turn the one that accepts and gathers request lines, and
    // serves the first request that is whole, until the bridge stops.
    void serveLoop(int listening, bool leads);
    // A connection whose request line is whole (or over the limit).
    struct Arrived {
        int fd = -1;
        std::string line;
        bool tooLarge = false;
    };
    // Accepts and reads without ever waiting on one client: the next whole request. Nothing once
    // accepting has ended. Only the leading thread calls it.
    std::optional<Arrived> nextRequest(int listening);
    // Reads what has arrived on a gathering connection; true when it is done with (whole, over
    // the limit, ended or failed: `arrived` says which).
    bool gather(int fd, std::string& gathered, std::optional<Arrived>& arrived);
    // `quick`: the call never waits, so it may take a reserved place too.
    bool takeSlot(bool quick);
    // One connection's share of the bound: given back once its answer is made, so that a helper
    // that has its answer may call again at once, before the thread is done with the connection.
    struct Slot;
    void release(Slot& slot);
    // Hands the accepting on to another thread; under poolLock_.
    void passLead(int listening);
    // `passOn` runs before anything makes the connection wait longer than a moment.
    void handleConnection(Arrived& arrived, const std::shared_ptr<Slot>& slot, const std::function<void()>& passOn);
    struct PendingCall;
    // The answer line to write (done: nothing, or nothing more, to write).
    AIBridgeLine answer(const std::string& line, int fd, const std::shared_ptr<Slot>& slot,
                       const std::function<void()>& beforeWaiting);
    mcpkit::MCPBridge::Response probe(const mcpkit::MCPBridge::Request& request);
    AIBridgeLine waitForAnswer(const mcpkit::MCPBridge::Request& request, int fd, const std::shared_ptr<Slot>& slot,
                              const std::function<void()>& beforeWaiting);

    const Handler handler_;
    const Options options_;
    AIBridgeCalls calls_;

    // Listens, or arms the retry; under lock_.
    void listenOrRetry();
    // The timer's look: a retry while the bridge does not listen, else the check of the entry.
    void look();
    // Arms the next look; under lock_.
    void armLook();
    // A fresh socket at the name when its entry is gone or is not the socket listened on; the
    // leading thread takes it up. Under lock_.
    void listenAgainIfLost();
    // Logs a listen failure unless it is the one logged last, so a retry repeats nothing;
    // under lock_.
    void sayFailureOnce(const std::string& failure);
    // In the leading thread: the fresh socket takes the listening descriptor's number, after
    // the connections the old socket had queued are taken in.
    void takeFreshSocket(int listening);

    std::unique_ptr<QTimer> look_;  // main thread only
    std::string lastFailure_;       // under lock_: the reason logged last, so a retry logs no repeat
    // The device and inode of the socket's entry when it was made; under lock_.
    struct Entry {
        unsigned long long device = 0;
        unsigned long long inode = 0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    // What stands at `path` now, when it is a socket.
    static std::optional<Entry> entryAt(const std::string& path);
    std::optional<Entry> entry_;
    std::atomic<int> freshSocket_{-1};  // a listening socket for the leading thread to take up
    mutable std::mutex lock_;  // guards socketPath_, listening_, unansweredPingSince_
    std::optional<std::string> socketPath_;
    int listening_ = -1;
    std::optional<std::chrono::steady_clock::time_point> unansweredPingSince_;

    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> unanswered_{0};  // tool calls taken whose answer is not written yet
    std::atomic<std::size_t> busyAnswers_{0};
    int wake_ = -1;  // an eventfd that stop() writes, so the leading thread leaves its wait
    // The connection threads are made when connections need them, never more than one past the
    // bound, and stay for later connections: a call costs no thread creation once the pool has
    // grown. One of them at a time accepts.
    std::mutex poolLock_;  // guards everything below
    std::condition_variable leadFreeOrStopping_;
    bool leading_ = false;      // a thread accepts, or is about to
    bool acceptEnded_ = false;  // accept failed or the bridge stops: nobody accepts until a restart
    std::vector<int> serving_;  // being served; closed by their thread under poolLock_
    // Connections whose request line is still arriving, with what came so far and when they are
    // given up; only the leading thread touches them (stop() once every thread has left).
    struct Gathering {
        int fd;
        std::string gathered;
        std::chrono::steady_clock::time_point deadline;
    };
    std::vector<Gathering> gathering_;
    std::size_t idleThreads_ = 0;
    bool poolStopping_ = false;
    std::vector<std::thread> connectionThreads_;
};

}  // namespace tavlen
