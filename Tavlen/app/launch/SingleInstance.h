#pragma once
// One running orvik per user: the first instance listens on a local socket in the user's runtime
// folder; a later one hands its files over to it and exits. Only a socket that this user owns is
// trusted, and only peers of this user are served.
#include <QObject>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QLocalServer;

namespace tavlen {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket in $XDG_RUNTIME_DIR/com.tavlen.Tavlen (else the data folder).
    static std::filesystem::path defaultSocketPath();

    explicit SingleInstance(std::filesystem::path socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `files` (absolute paths) to a running instance. False when none answers, so this
    // process becomes the instance.
    bool forward(const std::vector<std::filesystem::path>& files);
    // Starts serving; false when the socket cannot be made.
    bool listen();
    // Closes the server and removes the socket file.
    void close();
    const std::filesystem::path& socketPath() const { return socketPath_; }

signals:
    // Files a later launch handed over (empty: it only asked for the main window).
    void filesReceived(std::vector<std::filesystem::path> files);

private:
    std::filesystem::path socketPath_;
    QLocalServer* server_ = nullptr;
};

}  // namespace tavlen
