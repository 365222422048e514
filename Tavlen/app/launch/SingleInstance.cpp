#include "Tavlen/app/launch/SingleInstance.h"

#include "platform/system/Bundle.h"
#include "platform/system/Places.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace fs = std::filesystem;

namespace tavlen {

namespace {
constexpr int kWaitMs = 3000;
constexpr qint64 kMaxRequest = 1 << 20;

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

SingleInstance::~SingleInstance() { close(); }

bool SingleInstance::forward(const std::vector<fs::path>& files) {
    if (!ownedByMe(socketPath_, true) || !ownedByMe(socketPath_.parent_path(), false)) return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath_.string()));
    if (!socket.waitForConnected(kWaitMs)) return false;
    // One absolute path per line, then an empty line.
    QByteArray request;
    for (const fs::path& f : files) {
        const std::string text = f.string();
        if (text.find('\n') != std::string::npos) continue;  // a path with a line break cannot be framed
        request += QByteArray::fromStdString(text) + '\n';
    }
    request += '\n';
    socket.write(request);
    if (!socket.waitForBytesWritten(kWaitMs)) return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(kWaitMs)) return false;
    return socket.readLine().trimmed() == "ok";
}

bool SingleInstance::listen() {
    std::error_code ec;
    const fs::path folder = socketPath_.parent_path();
    fs::create_directories(folder, ec);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (!ownedByMe(folder, false)) return false;
    // A socket left by a crashed instance (nobody answered forward()) is ours to replace.
    if (ownedByMe(socketPath_, true)) fs::remove(socketPath_, ec);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(QString::fromStdString(socketPath_.string()))) {
        delete server_;
        server_ = nullptr;
        return false;
    }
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
    delete server_;
    server_ = nullptr;
    std::error_code ec;
    if (ownedByMe(socketPath_, true)) fs::remove(socketPath_, ec);
}

}  // namespace tavlen
