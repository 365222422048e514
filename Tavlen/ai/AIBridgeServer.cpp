/*
 * Takes connections from a local socket, reads one request line from each and writes back one
 * answer line. The accept thread queues connections for a pool that grows on demand, and answers
 * those beyond the limit itself. Tool calls are posted to the main thread while the connection
 * thread waits; probes and catalogue requests are answered without that handover. The calls_
 * record links a call to later probes that ask about it or abandon it. lock_ guards the listening
 * state and poolLock_ the connections, and stop() joins threads only with both released.
 */
#include "Tavlen/ai/AIBridgeServer.h"

#include "Tavlen/media/MainThread.h"
#include "mcp-kit/MCPCatalogSync.h"
#include "mcp-kit/MCPUnixSocket.h"
#include "platform/system/ThreadName.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <semaphore>

namespace tavlen {

using mcpkit::JSONValue;
namespace MCPBridge = mcpkit::MCPBridge;
namespace MCPUnixSocket = mcpkit::MCPUnixSocket;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kConnectionTimeoutSeconds = 120;
// A connection beyond the limit is read on the accept thread; it must not hold that thread long.
constexpr double kBusyReadSeconds = 2.0;


// What the main thread hands back; written before the signal, read after it.
struct ResultBox {
    std::optional<AIToolRouter::Answer> value;
    std::counting_semaphore<1> signal{0};
};

}  // namespace

AIBridgeServer::AIBridgeServer(Handler handler, Options options)
    : handler_(std::move(handler)), options_(std::move(options)) {}

// A joinable std::thread must not be destroyed, so the threads are joined here; after an earlier
// stop() this does nothing.
AIBridgeServer::~AIBridgeServer() { stop(); }

std::optional<std::string> AIBridgeServer::socketPath() const {
    std::lock_guard guard(lock_);
    return socketPath_;
}

void AIBridgeServer::start() {
    std::lock_guard guard(lock_);
    // A set path marks the bridge as running. It is stored only once listening has succeeded, so
    // after a failure start() can be tried again.
    if (socketPath_) return;
    std::string path = options_.socketPath;
    if (path.empty()) path = MCPBridge::socketPath("com.tavlen.Tavlen", MCPBridge::realHomeDirectory());
    try {
        listening_ = MCPUnixSocket::listen(path);
    } catch (const std::exception& failure) {
        std::cerr << "Tavlen AI bridge: " << failure.what() << '\n';
        return;
    }
    socketPath_ = path;
    stopping_ = false;
    // The descriptor is passed by value because stop() sets listening_ to -1 while this thread may
    // still be using it.
    acceptThread_ = std::thread([this, fd = listening_] { acceptLoop(fd); });
}

void AIBridgeServer::stop() {
    std::unique_lock guard(lock_);
    if (!socketPath_) return;
    ::unlink(socketPath_->c_str());
    socketPath_.reset();
    stopping_ = true;
    // Wakes the accept call; the descriptor is closed once the thread has left it.
    ::shutdown(listening_, SHUT_RDWR);
    std::thread acceptor = std::move(acceptThread_);
    const int listening = std::exchange(listening_, -1);
    // The accept thread may be answering a probe, which takes lock_ in mainThreadStuckSeconds();
    // joining it with the lock held would deadlock.
    guard.unlock();
    if (acceptor.joinable()) acceptor.join();
    ::close(listening);

    std::vector<std::thread> threads;
    {
        // The accept thread has ended, so nothing is added to the queue or the pool from here on.
        // Connections being served are only shut down, which wakes their threads to close them;
        // queued ones have no thread yet and are closed here. The threads are swapped out because
        // they need poolLock_ to finish, so it cannot be held while joining.
        std::lock_guard pool(poolLock_);
        poolStopping_ = true;
        for (int fd : serving_) ::shutdown(fd, SHUT_RDWR);
        for (int fd : queued_) ::close(fd);
        queued_.clear();
        threads.swap(connectionThreads_);
    }
    queuedOrStopping_.notify_all();
    for (std::thread& thread : threads) thread.join();
    std::lock_guard pool(poolLock_);
    poolStopping_ = false;
    idleThreads_ = 0;
}

void AIBridgeServer::acceptLoop(int listening) {
    platform::nameCurrentThread("Tavlen AI bridge");
    while (auto fd = MCPUnixSocket::accept(listening)) {
        if (stopping_) {
            ::close(*fd);
            break;
        }
        if (!MCPUnixSocket::peerIsSameUser(*fd)) {
            ::close(*fd);
            continue;
        }
        std::unique_lock pool(poolLock_);
        // Waiting connections count too: with a limit of 16, 14 served and 2 queued send the next
        // one to answerBusy().
        if (queued_.size() + serving_.size() >= options_.maximumConnections) {
            pool.unlock();
            answerBusy(*fd);
            continue;
        }
        // A notified thread counts as idle until it wakes, and its connection stays queued until
        // then, so idle threads are compared with the whole queue: one idle thread and two queued
        // connections give 1 < 2, and a thread is added.
        queued_.push_back(*fd);
        // Every queued connection needs an idle thread; only then is a new one made.
        if (idleThreads_ < queued_.size() && connectionThreads_.size() < options_.maximumConnections)
            connectionThreads_.emplace_back([this] { connectionLoop(); });
        pool.unlock();
        queuedOrStopping_.notify_one();
    }
}

void AIBridgeServer::connectionLoop() {
    platform::nameCurrentThread("Tavlen AI call");
    std::unique_lock pool(poolLock_);
    for (;;) {
        ++idleThreads_;
        queuedOrStopping_.wait(pool, [this] { return poolStopping_ || !queued_.empty(); });
        --idleThreads_;
        // Tested before the queue is touched, because stop() closes the queued descriptors itself.
        if (poolStopping_) return;
        const int fd = queued_.front();
        queued_.pop_front();
        serving_.push_back(fd);
        pool.unlock();
        handleConnection(fd);
        pool.lock();
        // Closed under the lock, so that stop() never shuts down a number the system gave again.
        std::erase(serving_, fd);
        ::close(fd);
    }
}

void AIBridgeServer::handleConnection(int fd) {
    MCPUnixSocket::setTimeouts(fd, kConnectionTimeoutSeconds);
    std::optional<std::string> line;
    try {
        line = MCPUnixSocket::readLine(fd, options_.maximumLineBytes);
    } catch (const MCPUnixSocket::SocketError&) {
        line.reset();
    }
    // The kit's reader may hand back a line that ended in the chunk that crossed the limit.
    if (line && line->size() > options_.maximumLineBytes) line.reset();
    if (line) {
        std::optional<MCPBridge::Response> response = answer(*line, fd, false);
        line.reset();  // the request bytes are not kept while the answer is written
        if (response) {
            try {
                MCPUnixSocket::writeLine(fd, response->encoded());
            } catch (const std::exception&) {
                // The helper went away, or the answer cannot be written: nothing more is sent.
            }
        }
    }
}

// Runs on the accept thread and closes the descriptor itself, since the connection never enters
// queued_ or serving_.
void AIBridgeServer::answerBusy(int fd) {
    MCPUnixSocket::setTimeouts(fd, kConnectionTimeoutSeconds);
    try {
        if (auto line = MCPUnixSocket::readLine(fd, options_.maximumLineBytes, kBusyReadSeconds);
            line && line->size() <= options_.maximumLineBytes)
            if (auto response = answer(*line, fd, true)) MCPUnixSocket::writeLine(fd, response->encoded());
    } catch (const std::exception&) {
        // As for any connection: no answer when reading or writing fails.
    }
    ::close(fd);
}

std::optional<MCPBridge::Response> AIBridgeServer::answer(const std::string& line, int fd, bool busy) {
    const std::string& fingerprint = mcpkit::MCPCatalogSync::fingerprint();
    std::optional<MCPBridge::Request> request = MCPBridge::Request::decode(line);
    // Without a decoded request there is no id to echo, so the answer carries an empty one.
    if (!request) return MCPBridge::Response("", MCPBridge::textResult(unreadableText, true), {}, {}, fingerprint);
    if (request->tool == MCPBridge::probeTool) return probe(*request);
    if (request->tool == MCPBridge::catalogTool)
        return MCPBridge::Response(request->id, mcpkit::MCPCatalogSync::catalogResult(), {}, {}, fingerprint);
    // Placed after the probe and catalogue branches, so those still get their real answers when
    // the limit is reached.
    if (busy) return MCPBridge::Response(request->id, MCPBridge::textResult(busyText, true), {}, {}, fingerprint);
    // Recorded before the handover, so that a probe on another connection can find or abandon the
    // call while it still waits for the main thread.
    calls_.begin(request->id);
    AIToolRouter::Answer result = waitForAnswer(*request, fd);
    calls_.finish(request->id);
    return MCPBridge::Response(request->id, std::move(result.result), std::move(result.project), {}, fingerprint);
}

MCPBridge::Response AIBridgeServer::probe(const MCPBridge::Request& request) {
    // Stays empty when the probe names no call; the answer then reports only the main thread's
    // health.
    std::optional<MCPBridge::CallState> state;
    if (const std::string* id = request.arguments.stringMember("call")) {
        const JSONValue* abandon = request.arguments["abandon"];
        state = abandon && abandon->boolValue() == true ? calls_.abandon(*id) : calls_.state(*id);
    }
    return MCPBridge::Response(request.id, MCPBridge::textResult("probe", false), {},
                               MCPBridge::Health(mainThreadStuckSeconds(), state),
                               mcpkit::MCPCatalogSync::fingerprint());
}

AIToolRouter::Answer AIBridgeServer::waitForAnswer(const MCPBridge::Request& request, int fd) {
    // Shared with the reply, which may arrive after a stopping bridge has made this function
    // return.
    auto box = std::make_shared<ResultBox>();
    MainThread::post([handler = handler_, request, box, this] {
        handler(
            request, [this, id = request.id] { return calls_.markRunning(id); },
            [box](AIToolRouter::Answer answer) {
                box->value = std::move(answer);
                box->signal.release();
            });
    });
    bool abandoned = false;
    // The wait is cut into half-second turns so that a closed peer or a stopping bridge is
    // noticed. A departed peer only drops a call that has not started; the loop still waits for
    // the handler's reply either way.
    while (!box->signal.try_acquire_for(std::chrono::milliseconds(500))) {
        if (!abandoned && MCPUnixSocket::peerClosed(fd)) {
            calls_.abandon(request.id);
            abandoned = true;
        }
        // Only a stopping bridge stops waiting: the process is ending and its main thread with it.
        if (stopping_) return {MCPBridge::textResult(unfinishedText, true), std::nullopt};
    }
    if (!box->value) return {MCPBridge::textResult(unfinishedText, true), std::nullopt};
    return std::move(*box->value);
}

double AIBridgeServer::mainThreadStuckSeconds() {
    if (options_.watchdogStuckSeconds)
        if (auto stuck = options_.watchdogStuckSeconds()) return std::max(0.0, *stuck);
    // Shared because a late main thread may release it after the wait below has timed out.
    auto answered = std::make_shared<std::binary_semaphore>(0);
    MainThread::post([answered] { answered->release(); });
    const bool inTime = answered->try_acquire_for(std::chrono::seconds(1));
    // Taken only after the wait, so a stuck main thread does not block other users of lock_ for
    // that second.
    std::lock_guard guard(lock_);
    if (inTime) {
        unansweredPingSince_.reset();
        return 0;
    }
    const auto now = Clock::now();
    // The ping went out a second ago, so the count starts there. A ping posted at 0 s that fails
    // at 1 s reports 1; another posted at 10 s that fails at 11 s reports 11, unless one was
    // answered in between and cleared the start.
    if (!unansweredPingSince_) unansweredPingSince_ = now - std::chrono::seconds(1);
    return std::chrono::duration<double>(now - *unansweredPingSince_).count();
}

}  // namespace tavlen
