// The desktop portal's screen cast against a stand-in portal on a private session bus: the road
// from CreateSession to the streams and the PipeWire remote, the user's cancel, a refusal, a
// portal that is not there or offers no screen cast, answers that come twice or late, and
// answers out of bounds.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/editor/recording/PortalScreenCast.h"

#include "Tavlen/tests/editor/EventLoopWait.h"
#include "Tavlen/tests/editor/PrivateSessionBus.h"
#include "Tavlen/tests/editor/QtTestApp.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

// One stream as the portal describes it, and a pair of numbers ("size", "position").
struct StandInStream {
    // An unsigned number and a string-to-variant map, which D-Bus writes as (ua{sv}); the pair
    // below becomes (ii). The field types and their order are the wire format, so changing them
    // changes what the client receives.
    uint node = 0;
    QVariantMap properties;
};
struct StandInPair {
    int first = 0;
    int second = 0;
};
// Needed to put these types in a QVariant; the fixture also registers them with QtDBus, which uses
// the operators below. Those stand beside the types in the global namespace so that
// argument-dependent lookup finds them.
Q_DECLARE_METATYPE(StandInStream)
Q_DECLARE_METATYPE(StandInPair)

QDBusArgument& operator<<(QDBusArgument& argument, const StandInStream& stream) {
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, StandInStream& stream) {
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}
QDBusArgument& operator<<(QDBusArgument& argument, const StandInPair& pair) {
    argument.beginStructure();
    argument << pair.first << pair.second;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, StandInPair& pair) {
    argument.beginStructure();
    argument >> pair.first >> pair.second;
    argument.endStructure();
    return argument;
}

namespace tavlen {
namespace {

using Answer = PortalScreenCast::Answer;

// Describes a window of 1280 by 800 and leaves "position" out, so the client's stream must come
// back without an x.
QVariantMap windowStreamProperties() {
    QVariantMap properties;
    properties.insert("size", QVariant::fromValue(StandInPair{1280, 800}));
    properties.insert("source_type", QVariant::fromValue(2u));
    return properties;
}

// The portal's screen cast, scripted by the test. It answers each request's Response before the
// call's reply (as a fast portal may) unless told otherwise, and records what it was asked.
class StandInPortal final : public QDBusVirtualObject {
public:
    // What the next answers are.
    std::uint32_t availableTypes = 3;
    // A set of bits, like the source types above it: 1 is a hidden pointer and 2 one drawn into
    // the picture; for the sources 1 is a display and 2 a window. The defaults offer all that the
    // cases ask for.
    std::uint32_t cursorModes = 7;
    // When false, reading the interface's properties is answered with an UnknownInterface error.
    bool hasScreenCast = true;
    bool responseBeforeReply = true;
    bool repeatResponses = false;
    // The code that goes out in the Response: 0 is success, 1 the user's cancel, and the refusal
    // case uses 2.
    uint selectResponse = 0;
    uint startResponse = 0;
    QList<StandInStream> streams{StandInStream{77, windowStreamProperties()}};
    // Hands over one end of a pipe instead of a socket: a working descriptor of the wrong kind.
    bool remoteIsPipe = false;
    bool closeSessionOnSelect = false;  // the desktop ends the session instead of answering

    // What it was asked (guarded: calls come on the bus's thread).
    std::mutex mutex;
    // Only ScreenCast methods are noted here, not property reads or Close, so an empty list means
    // that no session was even asked for.
    QStringList calls;
    QVariantMap selectOptions;
    QStringList tokens;
    QString sessionPath;
    QString startSession;
    int sessionCloses = 0;
    QStringList responsePaths;
    // -1 while nothing has been handed over; the destructor closes it otherwise, so tests may read
    // from it but must not close it.
    int remoteEnd = -1;  // our end of the socket handed over

    ~StandInPortal() override {
        if (remoteEnd >= 0) ::close(remoteEnd);
    }

    QString introspect(const QString&) const override { return {}; }

    // Runs on the bus's thread and holds the lock for the whole message, so a test reading the
    // records sees whole steps. Returning true says that the message was answered here; on false
    // QtDBus sends an error to the caller.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        std::lock_guard lock(mutex);
        const QString member = message.member();
        // A virtual object receives the property calls too, so GetAll has to be answered by hand.
        if (message.interface() == "org.freedesktop.DBus.Properties" && member == "GetAll") {
            if (!hasScreenCast) {
                connection.send(message.createErrorReply("org.freedesktop.DBus.Error.UnknownInterface", "no such interface"));
                return true;
            }
            QVariantMap properties;
            properties.insert("AvailableSourceTypes", QVariant::fromValue(uint(availableTypes)));
            properties.insert("AvailableCursorModes", QVariant::fromValue(uint(cursorModes)));
            properties.insert("version", QVariant::fromValue(4u));
            connection.send(message.createReply(QVariant::fromValue(properties)));
            return true;
        }
        if (message.interface() == "org.freedesktop.portal.Session" && member == "Close") {
            // Counts a Close only when it names the session handed out last; one for another path
            // is answered but not counted.
            if (message.path() == sessionPath) ++sessionCloses;
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == "org.freedesktop.portal.Request" && member == "Close") {
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() != "org.freedesktop.portal.ScreenCast") return false;
        calls << member;
        const QList<QVariant> arguments = message.arguments();
        const QString sender = message.service();
        if (member == "OpenPipeWireRemote") {
            int ends[2];
            // Both calls fill `ends` alike: the first stays here as remoteEnd, the second goes to
            // the client.
            if (remoteIsPipe ? ::pipe(ends) != 0 : ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
                return false;
            remoteEnd = ends[0];
            connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
            ::close(ends[1]);  // the message holds its own copy
            return true;
        }
        // The options map is the last argument of CreateSession, SelectSources and Start, though
        // they take different numbers of arguments, so one line serves the three.
        const QVariantMap options = qdbus_cast<QVariantMap>(arguments.last());
        const QString token = options.value("handle_token").toString();
        tokens << token;
        // Worked out from the caller's bus name and token, as the client can do before it calls.
        // Both ends thus know the path in advance, and a Response that overtakes the reply can
        // still be matched.
        const QString request = PortalScreenCast::requestPath(sender, token);
        uint response = 0;
        QVariantMap results;
        if (member == "CreateSession") {
            // The caller's name becomes a path element: ":1.42" loses its colon and turns into
            // "1_42".
            sessionPath = "/org/freedesktop/portal/desktop/session/" + sender.mid(1).replace('.', '_') + "/" +
                          options.value("session_handle_token").toString();
            results.insert("session_handle", sessionPath);
        } else if (member == "SelectSources") {
            selectOptions = options;
            response = selectResponse;
            if (closeSessionOnSelect) {
                QDBusMessage closed = QDBusMessage::createSignal(sessionPath, "org.freedesktop.portal.Session", "Closed");
                closed << QVariantMap();
                // The call itself succeeds and then the session closes, with no Response in
                // between: the client is left with the Closed signal alone to tell it that the
                // wait is over.
                connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
                connection.send(closed);
                return true;
            }
        } else if (member == "Start") {
            // The session the client wants to start, kept so that a test can compare it with the
            // one handed out.
            startSession = qdbus_cast<QDBusObjectPath>(arguments.value(0)).path();
            response = startResponse;
            results.insert("streams", QVariant::fromValue(streams));
        } else {
            return false;
        }
        QDBusMessage signal = QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
        signal << response << results;
        const QDBusMessage reply = message.createReply(QVariant::fromValue(QDBusObjectPath(request)));
        // Exactly one of the two `reply` lines runs, so the call gets a single reply, either
        // before or after its Response. D-Bus keeps the order of messages from one sender to one
        // receiver, so the client sees them in the order sent here.
        if (!responseBeforeReply) connection.send(reply);
        connection.send(signal);
        if (repeatResponses) connection.send(signal);
        if (responseBeforeReply) connection.send(reply);
        // Kept so that a test can send a Response on the same paths again later.
        responsePaths << request;
        return true;
    }

    // Sends `path`'s success Response again, as a confused portal might, long after.
    void answerAgain(const QDBusConnection& connection, const QString& path) {
        // The results carry both a session handle and streams, so the message could pass for an
        // answer to CreateSession or to Start. A client that still listened would have something
        // to act on.
        QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
        QVariantMap results;
        results.insert("session_handle", QString("/org/freedesktop/portal/desktop/session/x/late"));
        results.insert("streams", QVariant::fromValue(streams));
        signal << 0u << results;
        connection.send(signal);
    }
};

// A private session bus with the stand-in portal on it (unless a case takes it away) and the
// client's own connection.
class PortalScreenCastTest : public ::testing::Test {
protected:
    // Connects the client but leaves the portal off the bus: each case first scripts portal_ and
    // then calls bringUpPortal(), and the cases about a missing portal don't call it.
    void SetUp() override {
        testing::app();
        qDBusRegisterMetaType<StandInStream>();
        // The list needs its own registration: "streams" is sent as an array of the structure.
        qDBusRegisterMetaType<QList<StandInStream>>();
        qDBusRegisterMetaType<StandInPair>();
        address_ = daemon_.start(5000);
        ORVIK_REQUIRE_JUDGE(!address_.isEmpty(), "a dbus-daemon that starts");
        client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, clientName_));
        ASSERT_TRUE(client_->isConnected());
    }
    void TearDown() override {
        // The object is taken off the bus while portal_ still exists, so no message can reach it
        // once it is destroyed.
        if (portalUp_) QDBusConnection(portalName_).unregisterObject(PortalScreenCast::portalPath, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(portalName_);
        // The handle goes before its named connection is dropped, and the daemon stops last, when
        // both connections have been given up.
        client_.reset();
        QDBusConnection::disconnectFromBus(clientName_);
        daemon_.stop();
    }

    // Script the portal before calling this: from here on its fields may be read on the bus's
    // thread.
    void bringUpPortal() {
        QDBusConnection bus = QDBusConnection::connectToBus(address_, portalName_);
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerService(PortalScreenCast::portalService));
        // SubPath sends messages for paths below the portal's own to the same object, which is how
        // Close on a session or request path reaches handleMessage.
        ASSERT_TRUE(bus.registerVirtualObject(PortalScreenCast::portalPath, &portal_, QDBusConnection::SubPath));
        portalUp_ = true;
    }

    // Runs the event loop until `done` or ten seconds have gone by.
    static bool spinUntil(const std::function<bool()>& done) { return testing::pumpUntil(done, 10); }
    // Lets the event loop run a little, for answers that should not come.
    static void settle() {
        // The full 200 ms go by each time, since there is nothing to wait for: what is being
        // tested is that no more comes.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 200) tavlen::testing::turnEvents(5);
    }

    // Starts a cast and waits for its one answer; `answers` counts them.
    Answer run(PortalScreenCast& cast, PortalScreenCast::SourceType type, bool showsCursor, int& answers) {
        Answer got;
        cast.start(type, showsCursor, [&](Answer answer) {
            ++answers;
            got = std::move(answer);
        });
        EXPECT_TRUE(spinUntil([&] { return answers > 0; })) << "the cast never answered";
        // Stays a little after the first answer, so that a second one would still raise `answers`
        // and fail the callers that expect exactly 1.
        settle();
        return got;
    }

    // Takes the lock itself, so don't call it while holding portal_.mutex: std::mutex can't be
    // locked twice by one thread.
    int sessionCloses() {
        std::lock_guard lock(portal_.mutex);
        return portal_.sessionCloses;
    }

    testing::PrivateSessionBus daemon_;
    QString address_;
    const QString clientName_ = QStringLiteral("portal-cast-client");
    const QString portalName_ = QStringLiteral("portal-cast-stand-in");
    std::unique_ptr<QDBusConnection> client_;
    StandInPortal portal_;
    bool portalUp_ = false;
};

}  // namespace

// ---- the road to a stream -------------------------------------------------------------------

class PortalScreenCastOrder : public PortalScreenCastTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PortalScreenCastOrder, AWindowChoiceEndsInItsStreamAndAPipeWireRemote) {
    // True sends the Response before the call's reply, false after it; the cast must reach the
    // same result both ways.
    portal_.responseBeforeReply = GetParam();
    bringUpPortal();
    int answers = 0;
    {
        // The cast lives in its own block, so that its destructor runs before the check on the
        // closed session below.
        PortalScreenCast cast(*client_);
        const Answer answer = run(cast, PortalScreenCast::SourceType::window, true, answers);
        ASSERT_TRUE(answer.succeeded()) << answer.failure.value_or("cancelled");
        EXPECT_EQ(answers, 1);
        ASSERT_EQ(answer.streams.size(), 1u);
        const PortalScreenCast::Stream& stream = answer.streams.front();
        EXPECT_EQ(stream.nodeID, 77u);
        EXPECT_EQ(stream.width, 1280);
        EXPECT_EQ(stream.height, 800);
        EXPECT_EQ(stream.sourceType, 2u);
        EXPECT_FALSE(stream.x.has_value());

        // The remote is the very socket the portal handed over.
        ASSERT_TRUE(answer.remote.valid());
        // A descriptor received over the bus must not leak into programs started later.
        EXPECT_TRUE(::fcntl(answer.remote.get(), F_GETFD) & FD_CLOEXEC);
        // A byte written into the client's end and read at the portal's end proves that the two
        // belong to one socket pair, which comparing descriptor numbers couldn't, as the number
        // changes on the way.
        ASSERT_EQ(::write(answer.remote.get(), "x", 1), 1);
        char byte = 0;
        {
            std::lock_guard lock(portal_.mutex);
            ASSERT_EQ(::read(portal_.remoteEnd, &byte, 1), 1);
        }
        EXPECT_EQ(byte, 'x');

        const platform::capture::PortalStream portalStream = PortalScreenCast::portalStream(answer, stream);
        EXPECT_EQ(portalStream.nodeID, 77u);
        EXPECT_EQ(portalStream.width, 1280);
        EXPECT_EQ(portalStream.height, 800);
        EXPECT_EQ(portalStream.fd, answer.remote);

        {
            std::lock_guard lock(portal_.mutex);
            EXPECT_EQ(portal_.calls, (QStringList{"CreateSession", "SelectSources", "Start", "OpenPipeWireRemote"}));
            EXPECT_EQ(portal_.selectOptions.value("types").toUInt(), 2u);
            EXPECT_EQ(portal_.selectOptions.value("multiple").toBool(), false);
            // A missing key would also read as false above, so this shows that "multiple" was
            // really sent.
            EXPECT_TRUE(portal_.selectOptions.contains("multiple"));
            EXPECT_EQ(portal_.startSession, portal_.sessionPath);
            // Three tokens for four calls: OpenPipeWireRemote is answered directly and has no
            // request.
            EXPECT_EQ(portal_.tokens.size(), 3);
            // removeDuplicates() returns how many entries it took out, so 0 means that the tokens
            // all differed.
            EXPECT_EQ(portal_.tokens.removeDuplicates(), 0) << "a request token was used twice";
        }
        EXPECT_TRUE(cast.isSessionOpen());
        EXPECT_EQ(sessionCloses(), 0) << "the session must stay open while its stream is recorded";
    }
    // Dropping the cast closes its session, once.
    EXPECT_TRUE(spinUntil([&] { return sessionCloses() == 1; }));
    settle();
    EXPECT_EQ(sessionCloses(), 1);
}

INSTANTIATE_TEST_SUITE_P(Orders, PortalScreenCastOrder, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "ResponseFirst" : "ReplyFirst"); });

struct CursorCase {
    const char* name;
    PortalScreenCast::SourceType type;
    bool showsCursor;
    std::uint32_t modes;
    // Empty means that the option must be left out altogether, not sent as 0.
    std::optional<uint> expected;  // cursor_mode asked for
};

class PortalScreenCastCursor : public PortalScreenCastTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(PortalScreenCastCursor, TheCursorModeFollowsThePointerOptionWhereThePortalAllowsIt) {
    const CursorCase& c = GetParam();
    portal_.cursorModes = c.modes;
    bringUpPortal();
    PortalScreenCast cast(*client_);
    int answers = 0;
    ASSERT_TRUE(run(cast, c.type, c.showsCursor, answers).succeeded());
    std::lock_guard lock(portal_.mutex);
    // The enum's values are the portal's own source bits, so the cast to a number is the value
    // expected on the wire.
    EXPECT_EQ(portal_.selectOptions.value("types").toUInt(), static_cast<uint>(c.type));
    if (c.expected)
        EXPECT_EQ(portal_.selectOptions.value("cursor_mode").toUInt(), *c.expected);
    else
        EXPECT_FALSE(portal_.selectOptions.contains("cursor_mode"));
}

// The wanted mode is sent only if its bit is offered. With 7, a shown pointer asks for 2 and a
// hidden one for 1. With 1 a shown pointer finds no bit 2, and with 6 (2 + 4) a hidden one finds
// no bit 1, so neither names a mode, and the cast still succeeds.
INSTANTIATE_TEST_SUITE_P(
    Modes, PortalScreenCastCursor,
    ::testing::Values(CursorCase{"ShownEmbedded", PortalScreenCast::SourceType::monitor, true, 7, 2u},
                      CursorCase{"HiddenWhenNotShown", PortalScreenCast::SourceType::monitor, false, 7, 1u},
                      CursorCase{"NoEmbeddingOffered", PortalScreenCast::SourceType::window, true, 1, std::nullopt},
                      CursorCase{"NoHidingOffered", PortalScreenCast::SourceType::window, false, 6, std::nullopt},
                      CursorCase{"NoModesAtAll", PortalScreenCast::SourceType::monitor, true, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- cancel, refusal, absence ---------------------------------------------------------------

TEST_F(PortalScreenCastTest, TheUsersCancelIsCancelledAndClosesTheSession) {
    // CreateSession still succeeds, so there is an open session by the time the cancel arrives.
    portal_.selectResponse = 1;
    bringUpPortal();
    PortalScreenCast cast(*client_);
    int answers = 0;
    const Answer answer = run(cast, PortalScreenCast::SourceType::monitor, true, answers);
    EXPECT_TRUE(answer.cancelled);
    EXPECT_FALSE(answer.failure);
    EXPECT_FALSE(answer.remote.valid());
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(cast.isSessionOpen());
    // The answer reaches the caller without waiting for the portal to take the Close, so the count
    // is polled.
    EXPECT_TRUE(spinUntil([&] { return sessionCloses() == 1; }));
    std::lock_guard lock(portal_.mutex);
    // No Start after the cancel.
    EXPECT_EQ(portal_.calls, (QStringList{"CreateSession", "SelectSources"}));
}

TEST_F(PortalScreenCastTest, ARefusalIsAClearFailure) {
    // The refusal comes at Start, after the sources were chosen; any session opened by then still
    // has to be closed, as the last check shows.
    portal_.startResponse = 2;
    bringUpPortal();
    PortalScreenCast cast(*client_);
    int answers = 0;
    const Answer answer = run(cast, PortalScreenCast::SourceType::window, true, answers);
    ASSERT_TRUE(answer.failure);
    EXPECT_EQ(*answer.failure, "The desktop didn’t share the screen.");
    EXPECT_FALSE(answer.cancelled);
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(spinUntil([&] { return sessionCloses() == 1; }));
}

TEST_F(PortalScreenCastTest, TheDesktopEndingTheSessionMidwayIsAFailureWithNothingLeftToClose) {
    portal_.closeSessionOnSelect = true;
    bringUpPortal();
    PortalScreenCast cast(*client_);
    int answers = 0;
    const Answer answer = run(cast, PortalScreenCast::SourceType::monitor, true, answers);
    ASSERT_TRUE(answer.failure);
    EXPECT_EQ(*answer.failure, "The desktop ended the screen sharing.");
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(cast.isSessionOpen());
    // run() has already waited its 200 ms, so a Close for the session that the desktop ended would
    // have been counted by now.
    EXPECT_EQ(sessionCloses(), 0);
}

TEST_F(PortalScreenCastTest, APortalThatIsNotThereIsAClearMessage) {
    // bringUpPortal() isn't called: the bus works, but nobody owns the portal's name on it.
    PortalScreenCast cast(*client_);
    int answers = 0;
    const Answer answer = run(cast, PortalScreenCast::SourceType::monitor, true, answers);
    ASSERT_TRUE(answer.failure);
    EXPECT_NE(answer.failure->find("desktop portal (xdg-desktop-portal)"), std::string::npos) << *answer.failure;
    EXPECT_NE(answer.failure->find("X11 session"), std::string::npos) << *answer.failure;
    EXPECT_EQ(answers, 1);
}

TEST_F(PortalScreenCastTest, NoSessionBusIsTheSameClearMessage) {
    // Connecting to a socket that doesn't exist gives a connection that isn't connected, and the
    // cast must still answer through its callback instead of leaving the caller waiting.
    PortalScreenCast cast(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "no-bus"));
    int answers = 0;
    const Answer answer = run(cast, PortalScreenCast::SourceType::monitor, true, answers);
    // QtDBus keeps connections by name for the whole process, so this one is dropped again.
    QDBusConnection::disconnectFromBus("no-bus");
    ASSERT_TRUE(answer.failure);
    EXPECT_NE(answer.failure->find("desktop portal (xdg-desktop-portal)"), std::string::npos) << *answer.failure;
}

// `types` is the set of source bits the portal claims to offer: with 1 it has displays only, with
// 2 windows only, and asking for the other kind must fail with the message given.
struct OfferCase {
    const char* name;
    bool hasScreenCast;
    std::uint32_t types;
    PortalScreenCast::SourceType asked;
    const char* failure;
};

class PortalScreenCastOffers : public PortalScreenCastTest, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(PortalScreenCastOffers, WhatThePortalDoesNotOfferIsRefusedBeforeAnySession) {
    const OfferCase& c = GetParam();
    portal_.hasScreenCast = c.hasScreenCast;
    portal_.availableTypes = c.types;
    bringUpPortal();
    PortalScreenCast cast(*client_);
    int answers = 0;
    const Answer answer = run(cast, c.asked, true, answers);
    ASSERT_TRUE(answer.failure);
    EXPECT_EQ(*answer.failure, c.failure);
    std::lock_guard lock(portal_.mutex);
    // The offer is read through the properties, which `calls` doesn't note, so an empty list shows
    // that the refusal came before CreateSession.
    EXPECT_TRUE(portal_.calls.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Offers, PortalScreenCastOffers,
    ::testing::Values(
        OfferCase{"NoScreenCast", false, 3, PortalScreenCast::SourceType::monitor,
                  "This desktop’s portal can’t share the screen: it offers no screen cast."},
        OfferCase{"NoWindows", true, 1, PortalScreenCast::SourceType::window,
                  "This desktop’s portal can’t share a single window."},
        OfferCase{"NoDisplays", true, 2, PortalScreenCast::SourceType::monitor,
                  "This desktop’s portal can’t share a display."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- answers that come twice or late --------------------------------------------------------

TEST_F(PortalScreenCastTest, RepeatedAndLateResponsesAreIgnored) {
    portal_.repeatResponses = true;
    bringUpPortal();
    PortalScreenCast cast(*client_);
    int answers = 0;
    const Answer answer = run(cast, PortalScreenCast::SourceType::window, true, answers);
    ASSERT_TRUE(answer.succeeded()) << answer.failure.value_or("cancelled");
    QStringList paths;
    {
        std::lock_guard lock(portal_.mutex);
        // Each Response arrived twice, yet each step was taken once: a repeat must not send the
        // next call again.
        EXPECT_EQ(portal_.calls, (QStringList{"CreateSession", "SelectSources", "Start", "OpenPipeWireRemote"}));
        paths = portal_.responsePaths;
    }
    // Every request answered again, long after the cast has answered.
    QDBusConnection portalBus(portalName_);
    for (const QString& path : paths) portal_.answerAgain(portalBus, path);
    settle();
    EXPECT_EQ(answers, 1);
    std::lock_guard lock(portal_.mutex);
    // Still the four calls from before: the late answers started nothing new, and the "late"
    // session they named was not taken up.
    EXPECT_EQ(portal_.calls.size(), 4);
}

TEST_F(PortalScreenCastTest, ASecondStartOnTheSameCastFailsAndTheFirstGoesOn) {
    bringUpPortal();
    PortalScreenCast cast(*client_);
    int firstAnswers = 0, secondAnswers = 0;
    Answer first, second;
    cast.start(PortalScreenCast::SourceType::window, true, [&](Answer a) {
        ++firstAnswers;
        first = std::move(a);
    });
    cast.start(PortalScreenCast::SourceType::monitor, true, [&](Answer a) {
        ++secondAnswers;
        second = std::move(a);
    });
    // The second start answers before it returns: no event loop has run yet, so a caller must be
    // ready for its callback to come from inside start().
    EXPECT_EQ(secondAnswers, 1);
    ASSERT_TRUE(second.failure);
    EXPECT_EQ(*second.failure, "The desktop’s screen sharing is already open.");
    // The refused start must not disturb the first one, which still runs to its end with its own
    // callback.
    ASSERT_TRUE(spinUntil([&] { return firstAnswers > 0; }));
    settle();
    EXPECT_EQ(firstAnswers, 1);
    EXPECT_TRUE(first.succeeded());
}

TEST_F(PortalScreenCastTest, ClosingWhileThePickerIsOpenAnswersNothing) {
    portal_.selectResponse = 1;  // never reached: the cast is closed before SelectSources answers
    bringUpPortal();
    int answers = 0;
    auto cast = std::make_unique<PortalScreenCast>(*client_);
    cast->start(PortalScreenCast::SourceType::window, true, [&](Answer) { ++answers; });
    // Closed before the event loop has run at all. The cast object stays alive while the loop
    // settles, so the silence comes from close() and not from destroying the cast.
    cast->close();
    settle();
    EXPECT_EQ(answers, 0);
}

// ---- what the bus says is bounded ----------------------------------------------------------

struct StreamsCase {
    const char* name;
    QList<StandInStream> streams;
    const char* failure;
};

// Only a size, without a source type or position, so a refusal is down to the numbers given.
QVariantMap sized(int width, int height) {
    QVariantMap properties;
    properties.insert("size", QVariant::fromValue(StandInPair{width, height}));
    return properties;
}

class PortalScreenCastStreams : public PortalScreenCastTest, public ::testing::WithParamInterface<StreamsCase> {};

TEST_P(PortalScreenCastStreams, StreamsOutOfBoundsAreRefused) {
    portal_.streams = GetParam().streams;
    bringUpPortal();
    PortalScreenCast cast(*client_);
    int answers = 0;
    const Answer answer = run(cast, PortalScreenCast::SourceType::monitor, true, answers);
    ASSERT_TRUE(answer.failure);
    EXPECT_EQ(*answer.failure, GetParam().failure);
    // The streams arrive once the session is open, so refusing them must also close it.
    EXPECT_TRUE(spinUntil([&] { return sessionCloses() == 1; }));
}

// The four malformed cases below share this message; an empty list is well formed and has a
// message of its own.
const char* const kUnreadable = "The desktop’s screen sharing answered in a form Orvik doesn’t read.";

// Each case breaks one thing: node 0 with a good size, a width of 100000, a width of -4, and 17
// streams that each look fine, so that only their number can be the reason.
INSTANTIATE_TEST_SUITE_P(
    Bounds, PortalScreenCastStreams,
    ::testing::Values(StreamsCase{"None", {}, "The desktop shared no screen or window."},
                      StreamsCase{"NodeZero", {StandInStream{0, sized(100, 100)}}, kUnreadable},
                      StreamsCase{"HugeSize", {StandInStream{5, sized(100000, 100)}}, kUnreadable},
                      StreamsCase{"NegativeSize", {StandInStream{5, sized(-4, 100)}}, kUnreadable},
                      StreamsCase{"TooMany", QList<StandInStream>(17, StandInStream{5, sized(10, 10)}), kUnreadable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortalScreenCastTest, ARemoteThatIsNoSocketIsRefused) {
    // Everything up to the remote goes well, so the descriptor's kind is the one thing left to
    // refuse.
    portal_.remoteIsPipe = true;
    bringUpPortal();
    PortalScreenCast cast(*client_);
    int answers = 0;
    const Answer answer = run(cast, PortalScreenCast::SourceType::monitor, true, answers);
    ASSERT_TRUE(answer.failure);
    EXPECT_EQ(*answer.failure, "The desktop’s screen sharing handed over no PipeWire connection.");
}

TEST(PortalScreenCastRequestPath, TheRequestPathIsTheSendersNameAndTheToken) {
    EXPECT_EQ(PortalScreenCast::requestPath(":1.42", "orvik_request_3"),
              "/org/freedesktop/portal/desktop/request/1_42/orvik_request_3");
    EXPECT_EQ(PortalScreenCast::requestPath(":12.7.9", "t"), "/org/freedesktop/portal/desktop/request/12_7_9/t");
}

}  // namespace tavlen
