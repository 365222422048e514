#include "Tavlen/ai/bridge/AIBridgeServer.h"

#include "Tavlen/ai/router/AIAnswerMemo.h"
#include "Tavlen/media/read/MainThread.h"
#include "mcp-kit/MCPCatalogSync.h"
#include "mcp-kit/MCPUnixSocket.h"
#include "platform/system/AbruptExit.h"
#include "platform/system/ThreadName.h"

#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include <condition_variable>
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
// How long the thread that accepted may wait (for the rest of its request, for its main-thread
// answer) before it hands the accepting on. Most calls are done within it, and the thread then
// accepts the next connection itself: no other thread is woken for a quick call, and a
// connection that arrives meanwhile waits in the backlog for at most about this.
constexpr double kLeadGraceSeconds = 0.001;

AIBridgeLine lineOf(const MCPBridge::Response& response) {
    if (const std::shared_ptr<const std::string> kept = AIAnswerMemo::shared().resultText(response.result)) {
        // The last large answer again: the line is written around its kept text, which is sent
        // from where it is kept instead of being escaped, or even copied, again. The mark stands
        // where the result goes: a control byte, which JSON text never holds bare.
        constexpr char mark = '\x01';
        std::string head = response.encoded(response.result, std::string_view(&mark, 1));
        const std::size_t at = head.find(mark);
        if (at != std::string::npos && head.find(mark, at + 1) == std::string::npos) {
            std::string tail = head.substr(at + 1);
            tail.push_back('\n');
            head.resize(at);
            return AIBridgeLine(std::move(head), kept, std::move(tail));
        }
        std::string line = response.encoded(response.result, *kept);
        line.push_back('\n');
        return AIBridgeLine(std::move(line));
    }
    std::string line = response.encoded();
    line.push_back('\n');
    return AIBridgeLine(std::move(line));
}

}  // namespace

struct AIBridgeServer::Slot {
    std::atomic<bool> released{false};
};

void AIBridgeServer::release(Slot& slot) {
    if (!slot.released.exchange(true)) --unanswered_;
}

// A tool call between the connection thread that waits and the main thread that answers. The
// main thread writes the answer itself, as far as the socket takes it at once (a whole answer of
// ordinary size), so the helper has it without another thread hand-off; the connection thread
// writes any rest. Once the connection thread has given up, the descriptor is no longer the
// call's, and the main thread writes nothing.
struct AIBridgeServer::PendingCall {
    std::mutex lock;
    std::condition_variable settled;
    bool answered = false;
    bool gaveUp = false;
    AIBridgeLine rest;  // what of the answer line the main thread could not write
};

AIBridgeServer::AIBridgeServer(Handler handler, Options options)
    : handler_(std::move(handler)), options_(std::move(options)) {}

AIBridgeServer::~AIBridgeServer() { stop(); }

std::optional<std::string> AIBridgeServer::socketPath() const {
    std::lock_guard guard(lock_);
    return socketPath_;
}

void AIBridgeServer::start() {
    std::lock_guard guard(lock_);
    if (socketPath_) return;
    listenOrRetry();
}

std::optional<AIBridgeServer::Entry> AIBridgeServer::entryAt(const std::string& path) {
    struct stat found {};
    if (::lstat(path.c_str(), &found) != 0 || !S_ISSOCK(found.st_mode)) return std::nullopt;
    return Entry{found.st_dev, found.st_ino};
}

void AIBridgeServer::armLook() {
    if (!look_) {
        look_ = std::make_unique<QTimer>();
        look_->setSingleShot(true);
        QObject::connect(look_.get(), &QTimer::timeout, [this] { look(); });
    }
    look_->start(static_cast<int>(std::clamp(options_.lookSeconds, 0.05, 3600.0) * 1000));
}

void AIBridgeServer::look() {
    std::lock_guard guard(lock_);
    if (!socketPath_) {
        listenOrRetry();
        return;
    }
    listenAgainIfLost();
    armLook();
}

void AIBridgeServer::sayFailureOnce(const std::string& failure) {
    if (failure == lastFailure_) return;
    std::cerr << "Tavlen AI bridge: " << failure << '\n';
    lastFailure_ = failure;
}

void AIBridgeServer::listenAgainIfLost() {
    const std::string& path = *socketPath_;
    if (entry_ && entryAt(path) == entry_) return;
    int fresh = -1;
    try {
        fresh = MCPUnixSocket::listen(path);
    } catch (const std::exception& failure) {
        // Something else listens there now, or holds the name: looked at again next time.
        sayFailureOnce(failure.what());
        return;
    }
    ::fcntl(fresh, F_SETFL, ::fcntl(fresh, F_GETFL) | O_NONBLOCK);
    entry_ = entryAt(path);
    lastFailure_.clear();
    std::cerr << "Tavlen AI bridge: " << path << " was removed or replaced; listening there again\n";
    if (const int unused = freshSocket_.exchange(fresh); unused >= 0) ::close(unused);
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

void AIBridgeServer::listenOrRetry() {
    std::string path = options_.socketPath;
    if (path.empty()) path = MCPBridge::socketPath("com.tavlen.Tavlen", MCPBridge::realHomeDirectory());
    try {
        listening_ = MCPUnixSocket::listen(path);
    } catch (const std::exception& failure) {
        // The name may be taken by something the user removes later: try again in a while, on
        // a timer. Left off, no AI client could reach this Orvik until it is quit, since every
        // launch the helper makes hands over to this running one.
        sayFailureOnce(failure.what());
        armLook();
        return;
    }
    if (!lastFailure_.empty()) {
        std::cerr << "Tavlen AI bridge: listening on " << path << '\n';
        lastFailure_.clear();
    }
    entry_ = entryAt(path);
    armLook();
    // Accepting never blocks: the leading thread waits in poll() for the socket and the
    // connections still sending, and an accept that finds the connection gone comes back at once.
    ::fcntl(listening_, F_SETFL, ::fcntl(listening_, F_GETFL) | O_NONBLOCK);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    socketPath_ = path;
    platform::AbruptExit::removeOnExit(path);
    stopping_ = false;
    std::lock_guard pool(poolLock_);
    leading_ = true;
    acceptEnded_ = false;
    connectionThreads_.emplace_back([this, fd = listening_] { serveLoop(fd, true); });
}

void AIBridgeServer::stop() {
    std::unique_lock guard(lock_);
    if (look_) look_->stop();
    if (!socketPath_) return;
    ::unlink(socketPath_->c_str());
    platform::AbruptExit::forget(*socketPath_);
    socketPath_.reset();
    stopping_ = true;
    // Wakes the thread in accept; the descriptor is closed once every thread has left.
    ::shutdown(listening_, SHUT_RDWR);
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    const int listening = std::exchange(listening_, -1);
    guard.unlock();

    std::vector<std::thread> threads;
    {
        std::lock_guard pool(poolLock_);
        poolStopping_ = true;
        for (int fd : serving_) ::shutdown(fd, SHUT_RDWR);
        threads.swap(connectionThreads_);
    }
    leadFreeOrStopping_.notify_all();
    for (std::thread& thread : threads) thread.join();
    ::close(listening);
    if (const int fresh = freshSocket_.exchange(-1); fresh >= 0) ::close(fresh);
    entry_.reset();
    for (const Gathering& waiting : gathering_) ::close(waiting.fd);
    gathering_.clear();
    ::close(std::exchange(wake_, -1));
    // One line for whoever reads the log after a heavy run; the helpers sent those calls again.
    if (const std::size_t busy = busyAnswers_.exchange(0); busy > 0)
        std::cerr << "Tavlen AI bridge: " << busy << " tool calls were answered busy\n";
    std::lock_guard pool(poolLock_);
    poolStopping_ = false;
    leading_ = false;
    idleThreads_ = 0;
}

bool AIBridgeServer::gather(int fd, std::string& gathered, std::optional<Arrived>& arrived) {
    try {
        switch (MCPUnixSocket::readAvailable(fd, gathered, options_.maximumLineBytes)) {
            case MCPUnixSocket::LineProgress::partial: return false;
            case MCPUnixSocket::LineProgress::ended: break;
            case MCPUnixSocket::LineProgress::complete:
                // The kit's reader may hand back a line that ended in the chunk that crossed the limit.
                if (gathered.size() > options_.maximumLineBytes) {
                    gathered.clear();
                    arrived = Arrived{fd, {}, true};
                } else {
                    arrived = Arrived{fd, std::move(gathered), false};
                }
                return true;
        }
    } catch (const MCPUnixSocket::SocketError&) {
        if (gathered.size() > options_.maximumLineBytes) {
            gathered.clear();
            arrived = Arrived{fd, {}, true};
            return true;
        }
    }
    ::close(fd);  // ended before a line, or failed: nothing to answer
    return true;
}

std::optional<AIBridgeServer::Arrived> AIBridgeServer::nextRequest(int listening) {
    const auto requestTime = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::clamp(options_.requestSeconds, 0.001, 3600.0)));
    std::vector<pollfd> watched;
    for (;;) {
        if (stopping_) return std::nullopt;
        // A connection still sending after its time is closed; it never held a place.
        const auto now = Clock::now();
        std::erase_if(gathering_, [&](const Gathering& waiting) {
            if (waiting.deadline > now) return false;
            ::close(waiting.fd);
            return true;
        });
        watched.assign({{listening, POLLIN, 0}, {wake_, POLLIN, 0}});
        auto soonest = Clock::time_point::max();
        for (const Gathering& waiting : gathering_) {
            watched.push_back({waiting.fd, POLLIN, 0});
            soonest = std::min(soonest, waiting.deadline);
        }
        int timeout = -1;
        if (soonest != Clock::time_point::max())
            timeout = static_cast<int>(std::clamp<long long>(
                std::chrono::ceil<std::chrono::milliseconds>(soonest - Clock::now()).count(), 1, 60000));
        if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) return std::nullopt;
        if (stopping_) return std::nullopt;
        if ((watched[1].revents & POLLIN) != 0) {
            // Not stopping: the main thread made a fresh socket at the name.
            std::uint64_t count = 0;
            (void)!::read(wake_, &count, sizeof count);
            if (stopping_) return std::nullopt;
            takeFreshSocket(listening);
            continue;
        }

        // Connections that were already sending come first: they arrived earlier.
        for (std::size_t i = 2; i < watched.size(); ++i) {
            if (watched[i].revents == 0) continue;
            auto waiting = std::find_if(gathering_.begin(), gathering_.end(),
                                        [&](const Gathering& g) { return g.fd == watched[i].fd; });
            std::optional<Arrived> arrived;
            if (!gather(waiting->fd, waiting->gathered, arrived)) continue;
            gathering_.erase(waiting);
            if (arrived) return arrived;
        }
        if ((watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (watched[0].revents & POLLIN) == 0)
            return std::nullopt;
        if ((watched[0].revents & POLLIN) == 0) continue;
        const std::optional<int> fd = MCPUnixSocket::accept(listening);
        if (!fd) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR) continue;
            return std::nullopt;
        }
        if (stopping_) {
            ::close(*fd);
            return std::nullopt;
        }
        if (!MCPUnixSocket::peerIsSameUser(*fd)) {
            ::close(*fd);
            continue;
        }
        // Most helpers have written their line by now; the others join the connections being
        // gathered, and the next poll() sees their bytes arrive.
        std::string gathered;
        std::optional<Arrived> arrived;
        if (gather(*fd, gathered, arrived)) {
            if (arrived) return arrived;
            continue;
        }
        gathering_.push_back({*fd, std::move(gathered), Clock::now() + requestTime});
    }
}

void AIBridgeServer::takeFreshSocket(int listening) {
    const int fresh = freshSocket_.exchange(-1);
    if (fresh < 0) return;
    // What reached the old socket before its entry went is served like any other connection;
    // nothing can reach it any more.
    const auto requestTime = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::clamp(options_.requestSeconds, 0.001, 3600.0)));
    while (const std::optional<int> fd = MCPUnixSocket::accept(listening)) {
        if (!MCPUnixSocket::peerIsSameUser(*fd)) {
            ::close(*fd);
            continue;
        }
        gathering_.push_back({*fd, {}, Clock::now() + requestTime});
    }
    // The number every thread and stop() know now names the fresh socket.
    ::dup3(fresh, listening, O_CLOEXEC);
    ::close(fresh);
}

bool AIBridgeServer::takeSlot(bool quick) {
    const std::size_t most = options_.maximumConnections + (quick ? options_.quickReserve : 0);
    std::size_t taken = unanswered_.load();
    while (taken < most)
        if (unanswered_.compare_exchange_weak(taken, taken + 1)) return true;
    return false;
}

void AIBridgeServer::serveLoop(int listening, bool leads) {
    std::unique_lock pool(poolLock_);
    for (;;) {
        if (!leads) {
            ++idleThreads_;
            leadFreeOrStopping_.wait(pool, [this] { return poolStopping_ || (!leading_ && !acceptEnded_); });
            --idleThreads_;
            if (poolStopping_) return;
            leading_ = true;
        }
        pool.unlock();
        platform::nameCurrentThread("Tavlen AI bridge");
        std::optional<Arrived> arrived = nextRequest(listening);
        pool.lock();
        leading_ = false;
        if (!arrived) {
            acceptEnded_ = true;
            return;
        }
        if (poolStopping_) {
            ::close(arrived->fd);
            return;
        }
        const int fd = arrived->fd;
        serving_.push_back(fd);
        pool.unlock();
        platform::nameCurrentThread("Tavlen AI call");
        // The thread that accepted serves the connection itself, with no hand-off, and passes the
        // accepting on once something makes it wait longer than a moment (a call still on the
        // main thread, a probe): the next thread then accepts and gathers while it waits.
        bool passed = false;
        const auto passOn = [&] {
            if (std::exchange(passed, true)) return;
            std::lock_guard guard(poolLock_);
            passLead(listening);
        };
        // Released from the start: a tool call takes its place in answer().
        const auto slot = std::make_shared<Slot>();
        slot->released = true;
        handleConnection(*arrived, slot, passOn);
        arrived.reset();
        // A thread that never passed the accepting on takes it up again itself below: waking an
        // idle thread for it would only send that thread back to sleep.
        release(*slot);
        pool.lock();
        // Closed under the lock, so that stop() never shuts down a number the system gave again.
        std::erase(serving_, fd);
        ::close(fd);
        leads = false;
    }
}

void AIBridgeServer::passLead(int listening) {
    // Somebody took the accepting on already (a thread done with its connection).
    if (leading_ || poolStopping_ || acceptEnded_) return;
    // To an idle thread, or to a new one while the threads stay within one past the bound and its
    // reserve. Beyond that every other thread serves a connection, some already answered; the
    // first of them done takes the accepting on.
    if (idleThreads_ > 0) {
        leadFreeOrStopping_.notify_one();
    } else if (connectionThreads_.size() <= options_.maximumConnections + options_.quickReserve) {
        leading_ = true;
        connectionThreads_.emplace_back([this, listening] { serveLoop(listening, true); });
    }
}

void AIBridgeServer::handleConnection(Arrived& arrived, const std::shared_ptr<Slot>& slot,
                                      const std::function<void()>& passOn) {
    const int fd = arrived.fd;
    MCPUnixSocket::setTimeouts(fd, kConnectionTimeoutSeconds);
    AIBridgeLine bytes;
    if (arrived.tooLarge) {
        // Said in words before the connection closes: the helper reads it even when its own
        // write of the rest fails.
        try {
            bytes = lineOf(MCPBridge::Response("", MCPBridge::textResult(tooLargeText, true), {}, {},
                                               mcpkit::MCPCatalogSync::fingerprint()));
        } catch (const std::exception&) {
        }
    } else {
        bytes = answer(arrived.line, fd, slot, passOn);
    }
    arrived.line = std::string();  // the request bytes are not kept while the answer is written
    if (!bytes.done()) {
        try {
            bytes.writeAll(fd);
        } catch (const std::exception&) {
            // The helper went away, or the answer cannot be written: nothing more is sent.
        }
    }
}

AIBridgeLine AIBridgeServer::answer(const std::string& line, int fd, const std::shared_ptr<Slot>& slot,
                                    const std::function<void()>& beforeWaiting) {
    const std::string& fingerprint = mcpkit::MCPCatalogSync::fingerprint();
    // An answer that cannot be written as JSON is not sent at all.
    auto encoded = [](const MCPBridge::Response& response) {
        try {
            return lineOf(response);
        } catch (const std::exception&) {
            return AIBridgeLine();
        }
    };
    std::optional<MCPBridge::Request> request = MCPBridge::Request::decode(line);
    const bool toolCall =
        request && request->tool != MCPBridge::probeTool && request->tool != MCPBridge::catalogTool;
    if (!toolCall) beforeWaiting();  // a probe may wait a second for the main thread
    if (!request)
        return encoded(MCPBridge::Response("", MCPBridge::textResult(unreadableText, true), {}, {}, fingerprint));
    if (request->tool == MCPBridge::probeTool) return encoded(probe(*request));
    if (request->tool == MCPBridge::catalogTool)
        return encoded(MCPBridge::Response(request->id, mcpkit::MCPCatalogSync::catalogResult(), {}, {}, fingerprint));
    // get_job may wait for its job, so it is not among the calls that never wait.
    const std::optional<mcpkit::MCPToolName> tool = mcpkit::toolNameFromRaw(request->tool);
    const bool quick = tool && *tool != mcpkit::MCPToolName::getJob && !AIToolRouter::Policy::of(*tool).serialized;
    if (!takeSlot(quick)) {
        ++busyAnswers_;
        return encoded(MCPBridge::Response(request->id, MCPBridge::textResult(busyText, true), {}, {}, fingerprint));
    }
    slot->released = false;
    calls_.begin(request->id);
    return waitForAnswer(*request, fd, slot, beforeWaiting);
}

MCPBridge::Response AIBridgeServer::probe(const MCPBridge::Request& request) {
    std::optional<MCPBridge::CallState> state;
    if (const std::string* id = request.arguments.stringMember("call")) {
        const JSONValue* abandon = request.arguments["abandon"];
        state = abandon && abandon->boolValue() == true ? calls_.abandon(*id) : calls_.state(*id);
    }
    return MCPBridge::Response(request.id, MCPBridge::textResult("probe", false), {},
                               MCPBridge::Health(mainThreadStuckSeconds(), state),
                               mcpkit::MCPCatalogSync::fingerprint());
}

AIBridgeLine AIBridgeServer::waitForAnswer(const MCPBridge::Request& request, int fd,
                                           const std::shared_ptr<Slot>& slot,
                                           const std::function<void()>& beforeWaiting) {
    auto call = std::make_shared<PendingCall>();
    MainThread::post([handler = handler_, request, call, fd, slot, this] {
        handler(
            request, [this, id = request.id] { return calls_.markRunning(id); },
            [this, call, fd, slot, id = request.id](AIToolRouter::Answer answer) {
                AIBridgeLine bytes;
                try {
                    bytes = lineOf(MCPBridge::Response(id, std::move(answer.result), std::move(answer.project), {},
                                                       mcpkit::MCPCatalogSync::fingerprint()));
                } catch (const std::exception&) {
                    bytes = AIBridgeLine();  // not representable as JSON: nothing is sent
                }
                {
                    std::lock_guard guard(call->lock);
                    if (call->gaveUp) return;
                    // Given back before the helper can have the answer, so that its next call finds room.
                    release(*slot);
                    // The rest moves on as it is, with how far it got: a long answer is not copied again.
                    if (bytes.writeAvailable(fd)) call->rest = std::move(bytes);
                    call->answered = true;
                }
                call->settled.notify_one();
                calls_.finish(id);
            });
    });
    bool abandoned = false;
    std::unique_lock guard(call->lock);
    if (!call->settled.wait_for(guard, std::chrono::duration<double>(kLeadGraceSeconds), [&] { return call->answered; })) {
        guard.unlock();
        beforeWaiting();
        guard.lock();
    }
    while (!call->settled.wait_for(guard, std::chrono::milliseconds(500), [&] { return call->answered; })) {
        guard.unlock();
        if (!abandoned && MCPUnixSocket::peerClosed(fd)) {
            calls_.abandon(request.id);
            abandoned = true;
        }
        guard.lock();
        if (call->answered) break;
        // Only a stopping bridge stops waiting: the process is ending and its main thread with it.
        if (stopping_) {
            call->gaveUp = true;
            guard.unlock();
            calls_.finish(request.id);
            return lineOf(MCPBridge::Response(request.id, MCPBridge::textResult(unfinishedText, true), {}, {},
                                              mcpkit::MCPCatalogSync::fingerprint()));
        }
    }
    return std::move(call->rest);
}

double AIBridgeServer::mainThreadStuckSeconds() {
    if (options_.watchdogStuckSeconds)
        if (auto stuck = options_.watchdogStuckSeconds()) return std::max(0.0, *stuck);
    auto answered = std::make_shared<std::binary_semaphore>(0);
    MainThread::post([answered] { answered->release(); });
    const bool inTime = answered->try_acquire_for(std::chrono::seconds(1));
    std::lock_guard guard(lock_);
    if (inTime) {
        unansweredPingSince_.reset();
        return 0;
    }
    const auto now = Clock::now();
    if (!unansweredPingSince_) unansweredPingSince_ = now - std::chrono::seconds(1);
    return std::chrono::duration<double>(now - *unansweredPingSince_).count();
}

}  // namespace tavlen
