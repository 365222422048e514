#include "Tavlen/app/launch/SingleInstance.h"

#include "platform/system/AbruptExit.h"
#include "platform/system/Bundle.h"
#include "platform/system/Places.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace tavlen {

namespace {
using Clock = std::chrono::steady_clock;
constexpr qint64 kMaxRequest = 1 << 20;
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

bool peerIsMe(qintptr descriptor) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == geteuid();
}
}  // namespace

fs::path SingleInstance::defaultSocketPath() {
    return platform::Places::runtimeHome(platform::Bundle::kIdentifier, platform::Places::home()) / "orvik-instance.sock";
}

SingleInstance::SingleInstance(fs::path socketPath, QObject* parent) : QObject(parent), socketPath_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    close();
    if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
}

fs::path SingleInstance::lockPath() const { return socketPath_.parent_path() / "orvik-instance.lock"; }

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
    const Clock::time_point deadline = Clock::now() + patience;
    if (!ownedByMe(socketPath_, true) || !ownedByMe(socketPath_.parent_path(), false)) return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath_.string()));
    if (!socket.waitForConnected(millisecondsUntil(deadline))) return false;
    // One absolute path per line, then an empty line.
    QByteArray request;
    for (const fs::path& f : files) {
        const std::string text = f.string();
        if (text.find('\n') != std::string::npos) continue;  // a path with a line break cannot be framed
        request += QByteArray::fromStdString(text) + '\n';
    }
    request += '\n';
    socket.write(request);
    if (!socket.waitForBytesWritten(millisecondsUntil(deadline))) return false;
    // The instance answers from its event loop, which a launch under way has not reached yet.
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(millisecondsUntil(deadline))) return false;
    return socket.readLine().trimmed() == "ok";
}

bool SingleInstance::claim() { return takeLock() == Lock::held; }

SingleInstance::Lock SingleInstance::takeLock() {
    if (lockFd_ >= 0) return Lock::held;
    std::error_code ec;
    const fs::path folder = socketPath_.parent_path();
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
    if (server_) return true;
    // Only the lock's holder may judge a socket stale: without the lock, a second launch would
    // remove the socket of a first one that is just starting to serve.
    if (!claim()) return false;
    std::error_code ec;
    // A socket left by a crashed instance is ours to replace: its lock went with it.
    if (ownedByMe(socketPath_, true)) fs::remove(socketPath_, ec);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(QString::fromStdString(socketPath_.string()))) {
        delete server_;
        server_ = nullptr;
        return false;
    }
    platform::AbruptExit::removeOnExit(socketPath_);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            if (!peerIsMe(socket->socketDescriptor())) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                if (buffer->size() > kMaxRequest) {
                    socket->abort();
                    return;
                }
                const qsizetype end = buffer->indexOf("\n\n") >= 0 ? buffer->indexOf("\n\n") + 1
                                      : buffer->startsWith('\n')   ? 0
                                                                   : -1;
                if (end < 0) return;
                std::vector<fs::path> files;
                for (const QByteArray& line : buffer->left(end).split('\n')) {
                    if (line.isEmpty()) continue;
                    fs::path p(line.toStdString());
                    if (p.is_absolute()) files.push_back(p);
                }
                buffer->clear();
                socket->write("ok\n");
                socket->flush();
                socket->disconnectFromServer();
                emit filesReceived(std::move(files));
            });
        }
    });
    return true;
}

void SingleInstance::close() {
    if (!server_) return;
    server_->close();  // removes the socket file
    platform::AbruptExit::forget(socketPath_);
    delete server_;
    server_ = nullptr;
    std::error_code ec;
    if (ownedByMe(socketPath_, true)) fs::remove(socketPath_, ec);
}

}  // namespace tavlen
