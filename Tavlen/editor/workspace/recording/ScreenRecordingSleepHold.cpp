#include "Tavlen/editor/workspace/recording/ScreenRecordingSleepHold.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

namespace tavlen {

namespace {

// logind keeps the inhibitor while any copy of the descriptor stays open.
class LogindSleepHold final : public ScreenRecordingSleepHold {
public:
    explicit LogindSleepHold(QDBusUnixFileDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

private:
    QDBusUnixFileDescriptor descriptor_;
};

}  // namespace

std::unique_ptr<ScreenRecordingSleepHold> holdSleepThroughLogind(const QDBusConnection& bus) {
    if (!bus.isConnected()) return nullptr;
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                       "org.freedesktop.login1.Manager", "Inhibit");
    call << QStringLiteral("sleep:idle") << QStringLiteral("Orvik") << QStringLiteral("Tavlen screen recording")
         << QStringLiteral("block");
    // A bounded wait: a bus without logind answers at once, a stuck one within two seconds.
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 2000);
    if (!reply.isValid() || !reply.value().isValid()) return nullptr;
    return std::make_unique<LogindSleepHold>(reply.value());
}

std::unique_ptr<ScreenRecordingSleepHold> holdSleepThroughLogind() {
    return holdSleepThroughLogind(QDBusConnection::systemBus());
}

}  // namespace tavlen
