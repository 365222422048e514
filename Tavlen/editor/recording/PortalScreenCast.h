#pragma once
// The desktop portal's screen cast (org.freedesktop.portal.ScreenCast) as a Wayland session
// offers it: a session whose own picker lets the user choose one display or one window, and the
// PipeWire stream of that choice. One request per object; it answers once, on the main thread.
#include "platform/capture/PortalStream.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace tavlen {

class PortalScreenCast : public QObject {
    Q_OBJECT

public:
    // What the portal's picker offers (its source-type bits).
    enum class SourceType : std::uint32_t { monitor = 1, window = 2 };

    // One stream of the started session, as the portal described it.
    struct Stream {
        std::uint32_t nodeID = 0;
        std::optional<int> width, height;  // "size", in the compositor's logical pixels
        std::optional<int> x, y;           // "position" (monitors), same space
        std::optional<std::uint32_t> sourceType;  // "source_type": 1 monitor, 2 window, 4 virtual
        bool operator==(const Stream&) const = default;
    };

    // How the request ended: streams with the PipeWire remote, the user's cancel, or a failure.
    struct Answer {
        std::vector<Stream> streams;
        platform::capture::SharedFd remote;  // OpenPipeWireRemote's socket
        bool cancelled = false;
        std::optional<std::string> failure;  // the user's text
        bool succeeded() const { return !cancelled && !failure; }
    };
    using Done = std::function<void(Answer)>;

    static constexpr const char* portalService = "org.freedesktop.portal.Desktop";
    static constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
    static constexpr int maxStreams = 16;

    explicit PortalScreenCast(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~PortalScreenCast() override;  // closes the session

    // Opens the portal's picker for one source of `type`; `showsCursor` asks for the pointer in
    // the pictures where the portal can draw it. Answers once through `done`; a second request
    // on the same object fails at once.
    void start(SourceType type, bool showsCursor, Done done);
    // Ends a pending request without answering and closes the session (Session.Close).
    void close();

    // The stream the capture takes its pictures from: the remote shared, the node and its size.
    static platform::capture::PortalStream portalStream(const Answer& answer, const Stream& stream);

    bool isSessionOpen() const { return !sessionHandle_.isEmpty(); }
    // The request path the portal answers on for `token` (its documented form).
    static QString requestPath(const QString& uniqueName, const QString& token);

private:
    enum class Step { idle, properties, createSession, selectSources, start, openRemote, done };

    void askProperties();
    void onProperties(QDBusPendingCallWatcher* call);
    void createSession();
    void selectSources();
    void startSession();
    void openRemote();
    void onRemote(QDBusPendingCallWatcher* call);
    // Calls `method` of the screen cast with a fresh request token put into `options` under
    // "handle_token", subscribing to that request's Response first.
    void callWithRequest(const QString& method, QList<QVariant> arguments, QVariantMap options);
    void subscribe(const QString& path);
    void unsubscribe();
    void finish(Answer answer);
    void fail(const std::string& text);

private Q_SLOTS:
    void onResponse(const QDBusMessage& message);
    void onSessionClosed(const QDBusMessage& message);

private:
    QDBusConnection bus_;
    Step step_ = Step::idle;
    Done done_;
    SourceType type_ = SourceType::monitor;
    bool showsCursor_ = true;
    std::uint32_t availableTypes_ = 0;
    std::uint32_t cursorModes_ = 0;
    QString requestPath_;            // the request whose Response is awaited
    QString sessionHandle_;          // the open session, empty when none
    std::vector<Stream> streams_;
    int tokenCounter_ = 0;
    std::uint64_t generation_ = 0;   // replies to an earlier step or request are dropped
};

}  // namespace tavlen
