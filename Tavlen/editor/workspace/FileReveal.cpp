/*
 * Asks the file manager over the session bus to select the file, and opens the parent folder when
 * there is no bus or the call fails.
 */
#include "Tavlen/editor/workspace/FileReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

namespace tavlen::FileReveal {

namespace {
void openFolder(const std::filesystem::path& file) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
}
}  // namespace

void showInFolder(const std::filesystem::path& file, std::function<void(bool)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(file);
        // Without a bus the callback runs before this function returns.
        if (done) done(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(file.string())).toString()} << QString();
    // Asynchronous, so a slow or absent file manager never stalls the menu that asked.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // File and callback are captured by value, since the answer comes after the caller has moved
    // on.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, file, done] {
        // No answer within 5000 ms is an error too, so the folder opens then.
        const bool taken = !watcher->isError();
        if (!taken) openFolder(file);
        if (done) done(taken);
        // Deleted later because this handler runs inside the watcher's own signal.
        watcher->deleteLater();
    });
}

}  // namespace tavlen::FileReveal
