#pragma once
// One running orvik per user: the first instance takes an exclusive lock in the user's runtime
// folder and listens on a local socket beside it; a later one hands its files over to it and
// exits. Only the lock's holder ever removes or makes a socket there, so two launches at the same
// moment never both serve. Only a socket that this user owns is trusted, and only peers of this
// user are served. Plain unix sockets under the event loop's notifiers: the network module's
// local server would bring a dozen libraries (Kerberos, proxies) into every launch.
#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace tavlen {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket in $XDG_RUNTIME_DIR/com.tavlen.Tavlen (else the data folder).
    static std::filesystem::path defaultSocketPath();

    // How a launch went: its files handed to the running instance; this process the instance
    // (serving, or unable to make its lock or socket); or an instance holds the lock but never
    // answered.
    enum class Start { forwarded, serving, notListening, unanswered };

    // How long a launch waits for an instance that holds the lock to answer.
    static constexpr std::chrono::milliseconds kPatience{15000};

    explicit SingleInstance(std::filesystem::path socketPath, QObject* parent = nullptr);
    // Releases the lock.
    ~SingleInstance() override;

    // The launch: hands `files` to the running instance, else becomes the instance. While
    // another process holds the lock (one that is still starting), asks it again until it
    // answers or `patience` has passed.
    Start start(const std::vector<std::filesystem::path>& files, std::chrono::milliseconds patience = kPatience);

    // Hands `files` (absolute paths) to a running instance. False when none answers within
    // `patience`, so this process may become the instance.
    bool forward(const std::vector<std::filesystem::path>& files,
                 std::chrono::milliseconds patience = std::chrono::milliseconds(3000));
    // Takes the lock ("orvik-instance.lock" beside the socket): true once this object holds it,
    // false while another process does. Held until this object ends; children never inherit it.
    bool claim();
    // Takes the lock, removes a stale socket and starts serving; false when another process
    // holds the lock or the socket cannot be made.
    bool listen();
    // Closes the server and removes the socket file; the lock stays held.
    void close();
    const std::filesystem::path& socketPath() const { return socketPath_; }
    std::filesystem::path lockPath() const;

signals:
    // Files a later launch handed over (empty: it only asked for the main window).
    void filesReceived(std::vector<std::filesystem::path> files);

private:
    enum class Lock { held, busy, unavailable };
    Lock takeLock();

    void acceptWaiting();

    // The folder of the lock; the socket lies in it too unless its path is too long for one.
    std::filesystem::path folder_;
    std::filesystem::path socketPath_;
    int listenFd_ = -1;
    QSocketNotifier* listening_ = nullptr;
    int lockFd_ = -1;
};

}  // namespace tavlen
