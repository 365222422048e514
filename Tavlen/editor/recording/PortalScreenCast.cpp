/*
 * Takes the desktop portal through a screen cast as a chain of asynchronous D-Bus calls: read the
 * properties, create a session, select sources, start it, open the PipeWire remote. step_ names
 * the stage being waited for, and an answer that doesn't fit it is dropped. The three middle calls
 * are answered by a Response signal on a request path, the first and last by the call's own reply.
 * Both endings, finish and close, raise generation_ so that replies still under way are ignored.
 * After a success the session stays open until close, the destructor or the desktop ends it.
 */
#include "Tavlen/editor/recording/PortalScreenCast.h"

#include "model/project/Localized.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QRandomGenerator>

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <utility>

namespace tavlen {

namespace {

constexpr const char* kScreenCastInterface = "org.freedesktop.portal.ScreenCast";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
// Limits on what is accepted from the bus; a value beyond them is refused, not clamped.
constexpr int kMaxPathLength = 1024;
constexpr int kMaxSide = 16384;
constexpr int kMaxPosition = 1 << 20;

// Bits of the portal's cursor mode mask: cursorModes_ is tested against them, and the same value
// is sent back as the chosen mode.
constexpr std::uint32_t kCursorHidden = 1;
constexpr std::uint32_t kCursorEmbedded = 2;

// A token unique within this process: two casts of one connection never share a request path.
QString portalToken(const char* kind) {
    // The counter keeps tokens apart within the process. The token becomes the last component of
    // an object path, so it is made of letters, digits and underscores only.
    static std::atomic<std::uint32_t> counter{0};
    return QStringLiteral("orvik_%1_%2_%3")
        .arg(QLatin1String(kind))
        .arg(++counter)
        .arg(QRandomGenerator::global()->generate() & 0xFFFFFFu);
}

// A bus text cut to a quotable length.
std::string portalElided(const QString& text, int limit = 120) {
    // The limit counts UTF-16 units: an error message of 200 becomes its first 120 and an
    // ellipsis.
    QString cut = text.left(limit);
    if (text.size() > limit) cut += QChar(0x2026);
    return cut.toStdString();
}

// Applies the D-Bus path rules: "/" and "/a/b_1" pass, while "a/b", "/a//b", "/a/" and "/a-b"
// don't. Handles taken from the portal's answers are checked here before they are called or
// listened to.
bool isObjectPath(const QString& path) {
    if (path.isEmpty() || path.size() > kMaxPathLength || path[0] != QLatin1Char('/')) return false;
    for (QChar c : path)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_') && c != QLatin1Char('/')) return false;
    return !path.contains(QLatin1String("//")) && (path.size() == 1 || !path.endsWith(QLatin1Char('/')));
}

// The object path in a variant that holds one as an object path or as text; empty otherwise.
QString objectPathIn(const QVariant& value) {
    QString path;
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        path = value.value<QDBusObjectPath>().path();
    else if (value.metaType() == QMetaType::fromType<QString>())
        path = value.toString();
    // A value of another type leaves path empty, which the check refuses, so callers need only
    // test for an empty result.
    return isObjectPath(path) ? path : QString();
}

// Strict about the type: a signed number or a text gives none and isn't converted, so a missing or
// oddly typed entry can be told from a real zero.
std::optional<std::uint32_t> unsignedIn(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<uint>()) return value.toUInt();
    return std::nullopt;
}

// A "(ii)" pair; none when the value is anything else.
std::optional<std::pair<int, int>> pairIn(const QVariant& value) {
    // QtDBus hands over a structure like this as a QDBusArgument still to be read, so the
    // signature is checked before the fields are taken out in its order.
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("(ii)")) return std::nullopt;
    int first = 0, second = 0;
    argument.beginStructure();
    argument >> first >> second;
    argument.endStructure();
    return std::pair{first, second};
}

// The "streams" of Start's results, a(ua{sv}); none when the value is of another form or holds
// more streams than a single choice can give.
std::optional<std::vector<PortalScreenCast::Stream>> streamsIn(const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(ua{sv})")) return std::nullopt;
    std::vector<PortalScreenCast::Stream> streams;
    argument.beginArray();
    // One bad stream refuses the whole list: false leaves the loop at once, and the caller gets
    // none, not the streams read so far.
    const bool readable = [&] {
        while (!argument.atEnd()) {
            // Tested before an entry is read, so 16 streams pass and a 17th makes the list
            // unreadable.
            if (int(streams.size()) >= PortalScreenCast::maxStreams) return false;
            PortalScreenCast::Stream stream;
            QVariantMap properties;
            argument.beginStructure();
            argument >> stream.nodeID >> properties;
            argument.endStructure();
            if (stream.nodeID == 0 || stream.nodeID == 0xFFFFFFFFu) return false;
            // A size that is missing or isn't a pair just leaves width and height unset; a pair
            // with a side outside 1 to 16384 refuses the list.
            if (const auto size = pairIn(properties.value(QStringLiteral("size")))) {
                if (size->first < 1 || size->second < 1 || size->first > kMaxSide || size->second > kMaxSide)
                    return false;
                stream.width = size->first;
                stream.height = size->second;
            }
            if (const auto position = pairIn(properties.value(QStringLiteral("position")))) {
                if (std::abs(position->first) > kMaxPosition || std::abs(position->second) > kMaxPosition) return false;
                stream.x = position->first;
                stream.y = position->second;
            }
            if (const auto type = unsignedIn(properties.value(QStringLiteral("source_type")))) {
                if (*type != 1 && *type != 2 && *type != 4) return false;
                stream.sourceType = *type;
            }
            streams.push_back(stream);
        }
        return true;
    }();
    // Ended however the reading went: the array's reader, made by beginArray, is freed only here.
    argument.endArray();
    if (!readable) return std::nullopt;
    return streams;
}

std::string portalAbsentText() {
    return localized(
        "Screen recording in a Wayland session needs the desktop portal (xdg-desktop-portal), which isn’t "
        "running. Install the portal for this desktop, or start Orvik in an X11 session.");
}

}  // namespace

PortalScreenCast::PortalScreenCast(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

// close drops done_ first, so destroying a cast that is still waiting ends it without an answer.
PortalScreenCast::~PortalScreenCast() { close(); }

// ":1.42" with token "t" gives "/org/freedesktop/portal/desktop/request/1_42/t": the colon goes
// and dots become underscores, as a path component allows neither.
QString PortalScreenCast::requestPath(const QString& uniqueName, const QString& token) {
    QString sender = uniqueName;
    if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// Position and source type are left behind, and a side the portal didn't give becomes 0.
platform::capture::PortalStream PortalScreenCast::portalStream(const Answer& answer, const Stream& stream) {
    platform::capture::PortalStream out;
    out.fd = answer.remote;
    out.nodeID = stream.nodeID;
    out.width = stream.width.value_or(0);
    out.height = stream.height.value_or(0);
    return out;
}

void PortalScreenCast::start(SourceType type, bool showsCursor, Done done) {
    // step_ never goes back to idle once a request has begun, so a start after the first one has
    // ended is refused too. The refusal goes to the new callback and leaves a running request and
    // its done_ alone.
    if (step_ != Step::idle) {
        Answer busy;
        busy.failure = localized("The desktop’s screen sharing is already open.");
        if (done) done(std::move(busy));
        return;
    }
    done_ = std::move(done);
    type_ = type;
    showsCursor_ = showsCursor;
    // Without a bus the failure reaches done before start returns, so a caller must be ready to be
    // answered inside its own call. done_ is set above because fail answers through it.
    if (!bus_.isConnected()) return fail(portalAbsentText());
    askProperties();
}

// ---- the steps -----------------------------------------------------------------------------

void PortalScreenCast::askProperties() {
    step_ = Step::properties;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(portalService), QLatin1String(portalPath),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("GetAll"));
    // One GetAll brings both the source types and the cursor modes, which decide whether to go on
    // and what selectSources may ask for.
    call << QLatin1String(kScreenCastInterface);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // Copied at the time of the call: if finish or close has raised generation_ before the reply
    // comes, the reply no longer matches and is ignored.
    const std::uint64_t generation = generation_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* w) {
        // The watcher is freed whether or not its reply is still wanted, and later, because this
        // runs inside its own signal.
        w->deleteLater();
        if (generation == generation_ && step_ == Step::properties) onProperties(w);
    });
}

void PortalScreenCast::onProperties(QDBusPendingCallWatcher* call) {
    QDBusPendingReply<QVariantMap> reply = *call;
    if (reply.isError()) {
        const QString name = reply.error().name();
        // These four names mean that no portal answered at all, so the text is about a missing
        // portal; another error is taken to mean a portal without screen casts.
        if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
            name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
            name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
            name == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
            return fail(portalAbsentText());
        return fail(localized("This desktop’s portal can’t share the screen: it offers no screen cast."));
    }
    const QVariantMap properties = reply.value();
    const auto types = unsignedIn(properties.value(QStringLiteral("AvailableSourceTypes")));
    if (!types) return fail(localized("This desktop’s portal can’t share the screen: it offers no screen cast."));
    availableTypes_ = *types;
    // Unlike the source types, the cursor modes may be missing: 0 matches neither bit, and
    // selectSources then leaves cursor_mode out.
    cursorModes_ = unsignedIn(properties.value(QStringLiteral("AvailableCursorModes"))).value_or(0);
    // type_ is a single bit of the mask. If the portal offers only 1, a window (2) is refused
    // here, before a session or a picker is opened.
    if (!(availableTypes_ & static_cast<std::uint32_t>(type_)))
        return fail(type_ == SourceType::window ? localized("This desktop’s portal can’t share a single window.")
                                                : localized("This desktop’s portal can’t share a display."));
    createSession();
}

void PortalScreenCast::createSession() {
    step_ = Step::createSession;
    QVariantMap options;
    // This token names the session; the request that creates it gets its own under handle_token,
    // added by callWithRequest.
    options.insert(QStringLiteral("session_handle_token"), portalToken("session"));
    callWithRequest(QStringLiteral("CreateSession"), {}, std::move(options));
}

void PortalScreenCast::selectSources() {
    step_ = Step::selectSources;
    QVariantMap options;
    // The casts to uint matter: the portal expects unsigned numbers, and a plain int would go over
    // the bus as a signed one.
    options.insert(QStringLiteral("types"), QVariant::fromValue(static_cast<uint>(type_)));
    options.insert(QStringLiteral("multiple"), false);
    // A mode is named only if the portal offers it. Otherwise the option is left out and the
    // portal's default holds, so the pointer may not come out as asked.
    if (showsCursor_ && (cursorModes_ & kCursorEmbedded))
        options.insert(QStringLiteral("cursor_mode"), QVariant::fromValue(static_cast<uint>(kCursorEmbedded)));
    else if (!showsCursor_ && (cursorModes_ & kCursorHidden))
        options.insert(QStringLiteral("cursor_mode"), QVariant::fromValue(static_cast<uint>(kCursorHidden)));
    callWithRequest(QStringLiteral("SelectSources"), {QVariant::fromValue(QDBusObjectPath(sessionHandle_))},
                    std::move(options));
}

void PortalScreenCast::startSession() {
    // The portal shows its picker on this call. The call's reply only names the request, and it is
    // the Response that waits for the user, so a call timeout doesn't cut the choice short.
    step_ = Step::start;
    callWithRequest(QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(sessionHandle_)), QString()}, {});
}

void PortalScreenCast::openRemote() {
    // No request path is needed here: the descriptor comes in the call's own reply, guarded by
    // generation and step as in askProperties.
    step_ = Step::openRemote;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(portalService), QLatin1String(portalPath),
                                                       QLatin1String(kScreenCastInterface),
                                                       QStringLiteral("OpenPipeWireRemote"));
    call << QVariant::fromValue(QDBusObjectPath(sessionHandle_)) << QVariantMap();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    const std::uint64_t generation = generation_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (generation == generation_ && step_ == Step::openRemote) onRemote(w);
    });
}

void PortalScreenCast::onRemote(QDBusPendingCallWatcher* call) {
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
    if (reply.isError())
        return fail(localizedFormat("The desktop’s screen sharing failed: %@", portalElided(reply.error().message())));
    const QDBusUnixFileDescriptor descriptor = reply.value();
    struct stat info {};
    // The remote has to be an open socket; fstat fails for a number that isn't open, and S_ISSOCK
    // refuses a file or a pipe.
    if (!descriptor.isValid() || ::fstat(descriptor.fileDescriptor(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return fail(localized("The desktop’s screen sharing handed over no PipeWire connection."));
    Answer answer;
    // The received descriptor belongs to QtDBus and is closed with its last copy, so the answer
    // takes a duplicate that outlives this reply.
    answer.remote = platform::capture::SharedFd::duplicate(descriptor.fileDescriptor());
    if (!answer.remote.valid())
        return fail(localized("The desktop’s screen sharing handed over no PipeWire connection."));
    // Kept from the Start response: the node IDs in it are to be read through the socket that has
    // just arrived.
    answer.streams = streams_;
    finish(std::move(answer));
}

// ---- requests and their answers -------------------------------------------------------------

void PortalScreenCast::callWithRequest(const QString& method, QList<QVariant> arguments, QVariantMap options) {
    // A new token for each call, so an answer to an earlier step can't arrive on this step's path.
    const QString token = portalToken("request");
    options.insert(QStringLiteral("handle_token"), token);
    // The answer may come before the call's reply: the request is listened to first.
    subscribe(requestPath(bus_.baseService(), token));
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(portalService), QLatin1String(portalPath),
                                                       QLatin1String(kScreenCastInterface), method);
    // The three methods called this way take the options map last, so callers pass only what comes
    // before it.
    arguments << options;
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    const std::uint64_t generation = generation_;
    // The generation isn't enough here. If the Response overtakes this reply, the next step has
    // already subscribed to its own path, and this older handle must not replace it.
    const Step step = step_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation, step](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (generation != generation_ || step != step_) return;
        QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError())
            return fail(localizedFormat("The desktop’s screen sharing failed: %@", portalElided(reply.error().message())));
        // Portals before version 0.9 name a request path of their own: that one answers then.
        const QString handle = reply.value().path();
        // An empty or malformed handle is ignored, and the predicted path stays subscribed.
        if (handle != requestPath_ && isObjectPath(handle) && !requestPath_.isEmpty()) subscribe(handle);
    });
}

void PortalScreenCast::subscribe(const QString& path) {
    // One request is listened to at a time, so the old path is let go before requestPath_ is
    // overwritten; afterwards it could no longer be disconnected.
    unsubscribe();
    requestPath_ = path;
    bus_.connect(QLatin1String(portalService), path, QLatin1String(kRequestInterface), QStringLiteral("Response"), this,
                 SLOT(onResponse(QDBusMessage)));
}

void PortalScreenCast::unsubscribe() {
    // finish and close both come through here, so a call with no request awaited does nothing.
    if (requestPath_.isEmpty()) return;
    bus_.disconnect(QLatin1String(portalService), requestPath_, QLatin1String(kRequestInterface),
                    QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
    requestPath_.clear();
}

void PortalScreenCast::onResponse(const QDBusMessage& message) {
    // A late or repeated answer, or one for a request that is not ours now: dropped.
    if (requestPath_.isEmpty() || message.path() != requestPath_) return;
    if (step_ != Step::createSession && step_ != Step::selectSources && step_ != Step::start) return;
    const QList<QVariant> arguments = message.arguments();
    // A request is over with its first Response. The next step subscribes to a path of its own, so
    // a repeat of this one no longer matches.
    unsubscribe();
    // The size is tested first: with fewer than two arguments response is empty, and the condition
    // below stops before it reads arguments[1].
    const auto response = arguments.size() >= 2 ? unsignedIn(arguments[0]) : std::nullopt;
    if (!response || arguments[1].metaType() != QMetaType::fromType<QDBusArgument>() ||
        arguments[1].value<QDBusArgument>().currentSignature() != QLatin1String("a{sv}"))
        return fail(localized("The desktop’s screen sharing answered in a form Orvik doesn’t read."));
    // 0 is success and 1 the user's cancel, which is reported apart from a failure and carries no
    // text; other codes end as a failure.
    if (*response == 1) {
        Answer cancelled;
        cancelled.cancelled = true;
        return finish(std::move(cancelled));
    }
    if (*response != 0) return fail(localized("The desktop didn’t share the screen."));
    const QVariantMap results = qdbus_cast<QVariantMap>(arguments[1]);

    switch (step_) {
        case Step::createSession: {
            const QString handle = objectPathIn(results.value(QStringLiteral("session_handle")));
            if (handle.isEmpty())
                return fail(localized("The desktop’s screen sharing answered in a form Orvik doesn’t read."));
            // Stored before SelectSources goes out: from here on a failing step closes the
            // session, and the desktop's own Closed signal is recognised by this handle.
            sessionHandle_ = handle;
            bus_.connect(QLatin1String(portalService), sessionHandle_, QLatin1String(kSessionInterface),
                         QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
            return selectSources();
        }
        case Step::selectSources: return startSession();
        case Step::start: {
            const auto streams = streamsIn(results.value(QStringLiteral("streams")));
            if (!streams)
                return fail(localized("The desktop’s screen sharing answered in a form Orvik doesn’t read."));
            // A readable but empty list gets a text of its own, since the form was right and only
            // the choice is missing.
            if (streams->empty()) return fail(localized("The desktop shared no screen or window."));
            streams_ = *streams;
            return openRemote();
        }
        default: return;
    }
}

void PortalScreenCast::onSessionClosed(const QDBusMessage& message) {
    // The signal stays connected for as long as the session is open, so this can also run after a
    // successful answer. The handle is then just cleared and no one is told, as done_ has been
    // used up.
    if (sessionHandle_.isEmpty() || message.path() != sessionHandle_) return;
    bus_.disconnect(QLatin1String(portalService), sessionHandle_, QLatin1String(kSessionInterface),
                    QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
    sessionHandle_.clear();  // closed by the desktop: nothing left to close
    // The handle is already cleared, so the close reached through fail sends nothing to a session
    // that is gone.
    if (step_ != Step::done && step_ != Step::idle) fail(localized("The desktop ended the screen sharing."));
}

// ---- endings --------------------------------------------------------------------------------

void PortalScreenCast::finish(Answer answer) {
    // Taken out before anything else, because close below clears done_ and would lose the
    // callback; emptying it also keeps a second ending from answering again.
    Done done = std::exchange(done_, nullptr);
    step_ = Step::done;
    ++generation_;
    unsubscribe();
    // On success the session has to stay, as closing it would end the streams that are being
    // handed over.
    if (!answer.succeeded()) close();  // a session that shares nothing is not kept
    // Called last, once the state is settled: a start from inside the callback gets the busy
    // answer, and a close there leaves this local copy alone.
    if (done) done(std::move(answer));
}

void PortalScreenCast::fail(const std::string& text) {
    Answer failed;
    failed.failure = text;
    finish(std::move(failed));
}

void PortalScreenCast::close() {
    // An object that was never started stays idle and can still be started; one that was is done
    // for good.
    if (step_ != Step::idle) step_ = Step::done;
    ++generation_;
    done_ = nullptr;
    // A path still set means that its Response hasn't come, so the portal is asked to withdraw the
    // request. Neither Close call waits for a reply, as the destructor comes this way too.
    if (!requestPath_.isEmpty()) {
        bus_.asyncCall(QDBusMessage::createMethodCall(QLatin1String(portalService), requestPath_,
                                                      QLatin1String(kRequestInterface), QStringLiteral("Close")));
        unsubscribe();
    }
    if (!sessionHandle_.isEmpty()) {
        // Disconnected before Close is sent, so our own closing isn't taken for the desktop's.
        bus_.disconnect(QLatin1String(portalService), sessionHandle_, QLatin1String(kSessionInterface),
                        QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
        bus_.asyncCall(QDBusMessage::createMethodCall(QLatin1String(portalService), sessionHandle_,
                                                      QLatin1String(kSessionInterface), QStringLiteral("Close")));
        sessionHandle_.clear();
    }
}

}  // namespace tavlen
