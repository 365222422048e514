#include "Tavlen/app/launch/SingleInstance.h"

#include "platform/system/AbruptExit.h"
#include "platform/system/Bundle.h"
#include "platform/system/Places.h"

#include "mcp-kit/MCPBridge.h"
#include "mcp-kit/MCPUnixSocket.h"

#include <QByteArray>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace tavlen {

namespace {
using Clock = std::chrono::steady_clock;
constexpr qsizetype kMaxRequest = 1 << 20;
// How often a launch asks again while the lock's holder is not answering yet.
constexpr auto kRetryStep = std::chrono::milliseconds(50);

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 600'000));
}

// The socket file, and the folder it lies in, belong to this user; otherwise another user could
// receive the files or feed us theirs.
bool ownedByMe(const fs::path& path, bool wantSocket) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return false;
    if (st.st_uid != geteuid()) return false;
    return wantSocket ? S_ISSOCK(st.st_mode) : S_ISDIR(st.st_mode);
}

bool peerIsMe(int descriptor) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == geteuid();
}

double secondsUntil(Clock::time_point deadline) { return millisecondsUntil(deadline) / 1000.0; }

// One later launch's request: gathered as it arrives, answered "ok" once it is whole (one
// absolute path per line, then an empty line), then closed.
class Request : public QObject {
public:
    using Done = std::function<void(std::vector<fs::path>)>;
    Request(int fd, QObject* parent, Done done) : QObject(parent), fd_(fd), done_(std::move(done)) {
        readable_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(readable_, &QSocketNotifier::activated, this, [this] { take(); });
    }
    ~Request() override { ::close(fd_); }

private:
    void take() {
        char chunk[4096];
        bool hungUp = false;
        for (;;) {
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n > 0) {
                buffer_.append(chunk, n);
                if (buffer_.size() > kMaxRequest) return end();
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            hungUp = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
            break;
        }
        const qsizetype end = buffer_.indexOf("\n\n") >= 0 ? buffer_.indexOf("\n\n") + 1
                              : buffer_.startsWith('\n')   ? 0
                                                          : -1;
        // A launch that hung up (or failed) before its request was whole is done with.
        if (end < 0 && hungUp) return this->end();
        if (end < 0) return;
        std::vector<fs::path> files;
        for (const QByteArray& line : buffer_.left(end).split('\n')) {
            if (line.isEmpty()) continue;
            fs::path p(line.toStdString());
            if (p.is_absolute()) files.push_back(p);
        }
        try {
            mcpkit::MCPUnixSocket::writeAll(fd_, "ok\n");
        } catch (const mcpkit::MCPUnixSocket::SocketError&) {
            // The launch gave up waiting; its files were sent all the same.
        }
        Done done = std::move(done_);
        this->end();
        done(std::move(files));
    }
    void end() {
        readable_->setEnabled(false);
        deleteLater();
    }

    int fd_;
    Done done_;
    QSocketNotifier* readable_;
    QByteArray buffer_;
};
}  // namespace

fs::path SingleInstance::defaultSocketPath() {
    return platform::Places::runtimeHome(platform::Bundle::kIdentifier, platform::Places::home()) / "orvik-instance.sock";
}

namespace {
// A socket's path must fit a sockaddr_un; a deeper folder's socket moves to /tmp under a name
// made from the whole path, so that every data folder keeps an instance of its own.
fs::path usableSocketPath(const fs::path& wanted) {
    return mcpkit::MCPBridge::socketPathThatFits(wanted.string(), "orvik-instance", sizeof(sockaddr_un{}.sun_path));
}
}  // namespace

SingleInstance::SingleInstance(fs::path socketPath, QObject* parent)
    : QObject(parent), folder_(socketPath.parent_path()), socketPath_(usableSocketPath(socketPath)) {}

SingleInstance::~SingleInstance() {
    close();
    if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
}

fs::path SingleInstance::lockPath() const { return folder_ / "orvik-instance.lock"; }

SingleInstance::Start SingleInstance::start(const std::vector<fs::path>& files, std::chrono::milliseconds patience) {
    const Clock::time_point deadline = Clock::now() + patience;
    for (;;) {
        if (forward(files, std::chrono::milliseconds(millisecondsUntil(deadline)))) return Start::forwarded;
        switch (takeLock()) {
            case Lock::held: return listen() ? Start::serving : Start::notListening;
            // No lock can be made here (a folder that is not ours): no socket either.
            case Lock::unavailable: return Start::notListening;
            case Lock::busy: break;
        }
        // Another launch holds the lock and is not listening yet, or is busy: ask again.
        if (Clock::now() >= deadline) return Start::unanswered;
        std::this_thread::sleep_for(std::min<Clock::duration>(kRetryStep, deadline - Clock::now()));
    }
}

bool SingleInstance::forward(const std::vector<fs::path>& files, std::chrono::milliseconds patience) {
    namespace unix = mcpkit::MCPUnixSocket;
    const Clock::time_point deadline = Clock::now() + patience;
    if (!ownedByMe(socketPath_, true) || !ownedByMe(folder_, false)) return false;
    // One absolute path per line, then an empty line.
    std::string request;
    for (const fs::path& f : files) {
        const std::string text = f.string();
        if (text.find('\n') != std::string::npos) continue;  // a path with a line break cannot be framed
        request += text + '\n';
    }
    request += '\n';
    int fd = -1;
    try {
        fd = unix::connect(socketPath_.string(), secondsUntil(deadline));
        unix::writeAll(fd, request);
        // The instance answers from its event loop, which a launch under way has not reached yet.
        const std::optional<std::string> answer = unix::readLine(fd, 64, secondsUntil(deadline));
        ::close(fd);
        return answer && QByteArray::fromStdString(*answer).trimmed() == "ok";
    } catch (const unix::SocketError&) {
        if (fd >= 0) ::close(fd);
        return false;
    }
}

bool SingleInstance::claim() { return takeLock() == Lock::held; }

SingleInstance::Lock SingleInstance::takeLock() {
    if (lockFd_ >= 0) return Lock::held;
    std::error_code ec;
    const fs::path& folder = folder_;
    fs::create_directories(folder, ec);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (!ownedByMe(folder, false)) return Lock::unavailable;
    // Close-on-exec: a child holding the lock would keep every later launch out after we quit.
    const int fd = ::open(lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return Lock::unavailable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        ::close(fd);
        return Lock::unavailable;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Lock::busy : Lock::unavailable;
    }
    lockFd_ = fd;
    return Lock::held;
}

bool SingleInstance::listen() {
    if (listening_) return true;
    // Only the lock's holder may judge a socket stale: without the lock, a second launch would
    // remove the socket of a first one that is just starting to serve.
    if (!claim()) return false;
    std::error_code ec;
    // A socket left by a crashed instance is ours to replace: its lock went with it.
    if (ownedByMe(socketPath_, true)) fs::remove(socketPath_, ec);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath_.string();
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // Only this user may connect (the folder is ours alone as well).
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        if (ownedByMe(socketPath_, true)) fs::remove(socketPath_, ec);
        return false;
    }
    listenFd_ = fd;
    listening_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
    connect(listening_, &QSocketNotifier::activated, this, [this] { acceptWaiting(); });
    platform::AbruptExit::removeOnExit(socketPath_);
    return true;
}

void SingleInstance::acceptWaiting() {
    for (;;) {
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // nothing more waiting
        }
        if (!peerIsMe(client)) {
            ::close(client);
            continue;
        }
        new Request(client, this, [this](std::vector<fs::path> files) { emit filesReceived(std::move(files)); });
    }
}

void SingleInstance::close() {
    if (!listening_) return;
    delete listening_;
    listening_ = nullptr;
    ::close(listenFd_);
    listenFd_ = -1;
    platform::AbruptExit::forget(socketPath_);
    std::error_code ec;
    if (ownedByMe(socketPath_, true)) fs::remove(socketPath_, ec);
}

}  // namespace tavlen
