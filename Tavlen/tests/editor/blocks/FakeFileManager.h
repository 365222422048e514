#pragma once
// The desktop's file manager as a session bus sees it, for the "Show in Folder" tests: it
// answers ShowItems and records the URLs it was asked to show.

#include "Tavlen/tests/editor/PrivateSessionBus.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include <utility>

namespace tavlen::testing {

class FakeFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override {
        return R"(<interface name="org.freedesktop.FileManager1"><method name="ShowItems">)"
               R"(<arg type="as" direction="in"/><arg type="s" direction="in"/></method></interface>)";
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "ShowItems") return false;
        shown = message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }
    QStringList shown;
};

// A private session bus of its own `dbus-daemon`, made the application's session bus, with the
// stand-in file manager registered on it under `connectionName`. Torn down when it goes.
class FileManagerBus {
public:
    explicit FileManagerBus(QString connectionName) : name_(std::move(connectionName)) {}
    FileManagerBus(const FileManagerBus&) = delete;
    FileManagerBus& operator=(const FileManagerBus&) = delete;
    ~FileManagerBus() {
        if (registered_) QDBusConnection(name_).unregisterObject("/org/freedesktop/FileManager1");
        if (connected_) QDBusConnection::disconnectFromBus(name_);
        daemon_.stop();
    }

    // False when the daemon does not start or the file manager cannot take its name.
    bool start() {
        const QString address = daemon_.start();
        if (address.isEmpty()) return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        QDBusConnection manager = QDBusConnection::connectToBus(address, name_);
        connected_ = true;
        if (!manager.isConnected() || !manager.registerService("org.freedesktop.FileManager1")) return false;
        registered_ = manager.registerVirtualObject("/org/freedesktop/FileManager1", &fake);
        return registered_;
    }

    FakeFileManager fake;

private:
    QString name_;
    PrivateSessionBus daemon_;
    bool connected_ = false;
    bool registered_ = false;
};

}  // namespace tavlen::testing
