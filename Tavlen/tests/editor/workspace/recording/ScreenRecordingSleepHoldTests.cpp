// Holding off sleep on a private message bus: without logind the recording goes on without a
// hold; a logind stand-in on the bus is asked for a blocking sleep and idle inhibitor by Orvik,
// and its descriptor stays open exactly as long as the hold.
#include "Tavlen/editor/workspace/recording/ScreenRecordingSleepHold.h"

#include "Tavlen/tests/editor/PrivateSessionBus.h"
#include "Tavlen/tests/editor/QtTestApp.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace tavlen {
namespace {

class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override {
        testing::app();
        address = daemon.start(5000);
        if (address.isEmpty()) {
            if (std::getenv("CI")) FAIL() << "dbus-daemon could not start";
            GTEST_SKIP() << "dbus-daemon could not start";
        }
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(name);
        daemon.stop();
    }
    QDBusConnection connect() { return QDBusConnection::connectToBus(address, name); }

    testing::PrivateSessionBus daemon;
    QString address;
    const QString name = QStringLiteral("recording-sleep-test");
};

// Answers Inhibit with the read end of a pipe and remembers what it was asked.
class LogindStandIn final : public QDBusVirtualObject {
public:
    QStringList asked;
    int writeEnd = -1;
    ~LogindStandIn() override {
        if (writeEnd >= 0) ::close(writeEnd);
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Inhibit")) return false;
        for (const QVariant& argument : message.arguments()) asked << argument.toString();
        int ends[2];
        if (::pipe(ends) != 0) return false;
        writeEnd = ends[1];
        connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[0]))));
        ::close(ends[0]);  // the message holds its own copy
        return true;
    }
};

TEST_F(PrivateBus, WithoutLogindTheRecordingGoesOnWithoutAHold) {
    QDBusConnection bus = connect();
    ASSERT_TRUE(bus.isConnected());
    EXPECT_EQ(holdSleepThroughLogind(bus), nullptr);
}

TEST_F(PrivateBus, TheHoldKeepsLogindsDescriptorUntilItEnds) {
    QDBusConnection bus = connect();
    ASSERT_TRUE(bus.isConnected());
    LogindStandIn logind;
    ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/login1", &logind));
    ASSERT_TRUE(bus.registerService("org.freedesktop.login1"));

    auto hold = holdSleepThroughLogind(bus);
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(logind.asked, (QStringList{"sleep:idle", "Orvik", "Tavlen screen recording", "block"}));
    // While the hold lives, a write to the pipe finds a reader.
    ASSERT_GE(logind.writeEnd, 0);
    ::fcntl(logind.writeEnd, F_SETFL, O_NONBLOCK);
    EXPECT_EQ(::write(logind.writeEnd, "x", 1), 1);
    hold.reset();
    ::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(::write(logind.writeEnd, "x", 1), -1);  // every reader closed: the inhibitor is gone
}

}  // namespace
}  // namespace tavlen
