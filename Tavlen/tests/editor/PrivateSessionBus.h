#pragma once
// A session bus of the test's own: a `dbus-daemon` started for it and stopped when it goes, so
// stand-in services never meet the desktop's.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace tavlen::testing {

class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    ~PrivateSessionBus() { stop(); }

    // Starts the daemon; its address, or empty when it did not start and print one in `waitMs`.
    QString start(int waitMs = 10000) {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (!daemon_.waitForStarted(waitMs)) return {};
        while (!daemon_.canReadLine())
            if (!daemon_.waitForReadyRead(waitMs)) return {};
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        return address_;
    }
    const QString& address() const { return address_; }

    void stop() {
        if (daemon_.state() == QProcess::NotRunning) return;
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }

private:
    QProcess daemon_;
    QString address_;
};

}  // namespace tavlen::testing
