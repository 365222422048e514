/*
 * Checks the Unix socket bridge that carries AI tool calls into the main thread, and the register
 * that follows the state of those calls. The first tests drive the register alone; the rest start
 * a server on a temporary socket through a fixture and speak to it as clients. A request line is
 * read on one of the bridge's own threads, goes to the handler on the main thread, and the reply
 * returns over the same connection. The test thread is that main thread, so a client that blocks
 * for its answer runs in std::async while the test pumps Qt events. Handlers that store their
 * reply instead of calling it keep a call open, which lets a test look at the limits, probes and
 * stopping meanwhile.
 */
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include "Tavlen/ai/bridge/AIBridgeServer.h"
#include "mcp-kit/MCPCatalogSync.h"
#include "mcp-kit/MCPUnixSocket.h"
#include "platform/system/tests/ProcessThreads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>


namespace tavlen {
namespace {

using mcpkit::JSONValue;
using mcpkit::MCPBridge::CallState;
using mcpkit::MCPBridge::Request;
using testing::call;
using testing::bridgeExchange;
using testing::pumpUntil;

using orviktest::threadsNamed;

// The register holds two races to one outcome: a call is either dropped before it starts or it
// runs to its end. Whichever of abandon and markRunning comes first wins, and the other one is
// told so by its return value.
TEST(AIBridgeCalls, StatesFollowTheCallsLife) {
    AIBridgeCalls calls;
    calls.begin("a");
    EXPECT_EQ(calls.state("a"), CallState::waiting);
    // A call that is still waiting can be dropped, so the later markRunning returns false and its
    // work must not begin.
    EXPECT_EQ(calls.abandon("a"), CallState::dropped);
    EXPECT_FALSE(calls.markRunning("a"));
    // Finishing a dropped call does not turn it into a finished one; whoever asks later still
    // learns that it never ran.
    calls.finish("a");
    EXPECT_EQ(calls.state("a"), CallState::dropped);

    calls.begin("b");
    EXPECT_TRUE(calls.markRunning("b"));
    // Once running, a call can no longer be dropped. The abandon reports running and changes
    // nothing, so the finish below still settles it as finished.
    EXPECT_EQ(calls.abandon("b"), CallState::running);
    calls.finish("b");
    EXPECT_EQ(calls.state("b"), CallState::finished);
    EXPECT_EQ(calls.state("never"), CallState::unknown);
    // Asking to abandon an unknown id does not register it.
    EXPECT_EQ(calls.abandon("never"), CallState::unknown);

    // The same id again starts over as waiting.
    calls.begin("b");
    EXPECT_EQ(calls.state("b"), CallState::waiting);
}

// Settled calls are kept up to a bound of 64, while open calls are outside that count. Here c0 to
// c64 are 65 settled calls, so c0 goes and c1 is the oldest one left. The call "open" is older
// than all of them and stays, because it never settled.
TEST(AIBridgeCalls, RemembersTheLast64SettledCallsAndEveryOpenOne) {
    AIBridgeCalls calls;
    calls.begin("open");
    for (int i = 0; i < 65; ++i) {
        calls.begin("c" + std::to_string(i));
        calls.finish("c" + std::to_string(i));
    }
    EXPECT_EQ(calls.state("c0"), CallState::unknown);
    EXPECT_EQ(calls.state("c1"), CallState::finished);
    EXPECT_EQ(calls.state("c64"), CallState::finished);
    EXPECT_EQ(calls.state("open"), CallState::waiting);
}

// Age is measured from begin, not from finish. With c0 to c63 settled the register is exactly
// full; finishing "slow" makes 65, and the earliest registration among them is "slow" itself, so
// it is forgotten in the moment it settles.
TEST(AIBridgeCalls, TheCallRegisteredFirstIsForgottenFirstEvenWhenItSettledLast) {
    AIBridgeCalls calls;
    calls.begin("slow");
    for (int i = 0; i < 64; ++i) {
        calls.begin("c" + std::to_string(i));
        calls.finish("c" + std::to_string(i));
    }
    calls.finish("slow");
    EXPECT_EQ(calls.state("slow"), CallState::unknown);
    EXPECT_EQ(calls.state("c0"), CallState::finished);

    // A call begun again under a settled id is waiting again and not forgotten by later settlements.
    calls.begin("c0");
    // Seventy more settled calls are enough to push out everything that was settled before, so c0
    // survives here only because its new registration is still open.
    for (int i = 0; i < 70; ++i) {
        calls.begin("d" + std::to_string(i));
        calls.finish("d" + std::to_string(i));
    }
    EXPECT_EQ(calls.state("c0"), CallState::waiting);
}

// Each row runs its steps on a fresh register and then compares the states listed for it. The rows
// sit right at the bound of 64, where counting an id once instead of twice, or forgetting at
// another moment, would change the result.
TEST(AIBridgeCalls, AnIdRegisteredTwiceCountsTwiceAndOnlyBeginAndFinishForget) {
    struct Case {
        const char* name;
        std::function<void(AIBridgeCalls&)> steps;
        std::vector<std::pair<std::string, CallState>> states;
    };
    // Registers and settles count calls named prefix0, prefix1 and so on, in that order, so
    // prefix0 is the first of them to be forgotten.
    const auto settle = [](AIBridgeCalls& calls, const std::string& prefix, int count) {
        for (int i = 0; i < count; ++i) {
            calls.begin(prefix + std::to_string(i));
            calls.finish(prefix + std::to_string(i));
        }
    };
    const Case cases[] = {
        {"an id settled twice is two of the 64, forgotten at its first registration",
         [&](AIBridgeCalls& calls) {
             // Two registrations of x and 63 of k make 65 settled entries, one too many. The
             // oldest entry is the first x, and forgetting it makes the id unknown even though its
             // second registration is among the last 64.
             for (int twice = 0; twice < 2; ++twice) {
                 calls.begin("x");
                 calls.finish("x");
             }
             settle(calls, "k", 63);
         },
         {{"x", CallState::unknown}, {"k0", CallState::finished}, {"k62", CallState::finished}}},
        {"one settled id short of the bound keeps both",
         [&](AIBridgeCalls& calls) {
             calls.begin("x");
             calls.finish("x");
             calls.begin("x");
             calls.finish("x");
             // Two entries for x and 62 for k make exactly 64, so nothing has to go.
             settle(calls, "k", 62);
         },
         {{"x", CallState::finished}, {"k0", CallState::finished}}},
        {"dropping a waiting call forgets nothing until the next registration",
         [&](AIBridgeCalls& calls) {
             // The register is filled to the bound first, so that the next settled call is the one
             // that goes over it.
             settle(calls, "k", 64);
             calls.begin("queued");
             EXPECT_EQ(calls.abandon("queued"), CallState::dropped);
             // The dropped call is the 65th settled one, yet k0 is still known: abandon leaves the
             // register over its bound for the moment.
             EXPECT_EQ(calls.state("k0"), CallState::finished);
             // This registration does the forgetting that the drop left undone. One entry goes,
             // k0, which brings the settled calls back to 64: k1 to k63 and "queued".
             calls.begin("next");
         },
         {{"k0", CallState::unknown}, {"k1", CallState::finished}, {"queued", CallState::dropped},
          {"next", CallState::waiting}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AIBridgeCalls calls;
        c.steps(calls);
        for (const auto& [id, state] : c.states) EXPECT_EQ(calls.state(id), state) << id;
    }
}

// Owns one server and its socket path for a test. Tests that need a server started in an unusual
// way fill in both fields themselves, and TearDown still stops it.
class AIBridgeServerTest : public ::testing::Test {
protected:
    // The event loop has to be there before a server starts, since handlers run on the main thread
    // through it.
    void SetUp() override { testing::eventLoop(); }
    // The server is null when a test has reset it or ended before making one. Stopping again after
    // a test's own stop is allowed.
    void TearDown() override {
        if (server) server->stop();
    }

    // Starts a server on a path made from the running test's name and overwrites any socketPath
    // given in the options. It expects the bridge to listen at once, so a test where the name is
    // taken at first cannot use it. A failed ASSERT in here returns from this helper, not from the
    // test that called it.
    void startServer(AIBridgeServer::Handler handler, AIBridgeServer::Options options = {}) {
        path = testing::temporarySocketPath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        options.socketPath = path;
        server = std::make_unique<AIBridgeServer>(std::move(handler), std::move(options));
        server->start();
        ASSERT_EQ(server->socketPath(), path);
    }

    // A handler that starts and answers within the same call, so a request handled by it does not
    // stay on the main thread. The tool name in the text shows that the answer came from the
    // handler and not from the bridge itself.
    static AIBridgeServer::Handler echo() {
        return [](const Request& request, std::function<bool()> onStart, AIToolRouter::Reply reply) {
            onStart();
            reply({mcpkit::MCPBridge::textResult("ran " + request.tool, false), std::nullopt});
        };
    }

    // Sends the bridge's own probe tool and expects health in the response, which ordinary tool
    // calls do not carry. The probe always has the id "probe-1"; the call it asks about is named
    // in the arguments, under "call".
    mcpkit::MCPBridge::Response probe(JSONValue arguments) {
        auto response = call(path, Request("probe-1", std::string(mcpkit::MCPBridge::probeTool), arguments));
        EXPECT_TRUE(response && response->health);
        return response.value_or(mcpkit::MCPBridge::Response{});
    }

    std::string path;
    std::unique_ptr<AIBridgeServer> server;
};

TEST_F(AIBridgeServerTest, ToolCallsRunOnTheMainThreadAndCarryTheFingerprint) {
    bool onMain = false;
    // The handler notes its thread while the test waits in call, so call must keep the main
    // thread's events running until the answer is there.
    startServer([&](const Request& request, std::function<bool()> onStart, AIToolRouter::Reply reply) {
        onMain = QCoreApplication::instance()->thread() == QThread::currentThread();
        EXPECT_TRUE(onStart());
        reply({mcpkit::MCPBridge::textResult("ran " + request.tool, false), std::nullopt});
    });
    auto response = call(path, Request("c1", "get_status", JSONValue::object({})));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->id, "c1");
    EXPECT_EQ(testing::resultText(response->result), "ran get_status");
    // Ordinary answers carry the catalogue fingerprint too, not just the answer to a catalogue
    // request.
    EXPECT_EQ(response->catalog, mcpkit::MCPCatalogSync::fingerprint());
    EXPECT_FALSE(response->health);
    EXPECT_TRUE(onMain);
    // The handler never touches the register itself: onStart marks the call as running and the
    // reply settles it.
    EXPECT_EQ(server->calls().state("c1"), CallState::finished);

    // The catalogue tool is answered by the bridge. Had the request reached the handler above, the
    // result would be a "ran ..." text.
    auto catalogue = call(path, Request("c2", std::string(mcpkit::MCPBridge::catalogTool), JSONValue::object({})));
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->result, mcpkit::MCPCatalogSync::catalogResult());
}

// A name taken when the bridge starts: the reason is logged once however often the bridge tries
// again, and the bridge listens as soon as the name is free; a stopped bridge tries no more.
TEST_F(AIBridgeServerTest, ANameTakenAtTheStartIsListenedOnOnceItIsFree) {
    // Lets time pass while main thread work still gets its turn. A plain sleep would hold back
    // whatever the bridge posts to this thread.
    auto pumpFor = [](std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    AIBridgeServer::Options options;
    // Looks come 0.05 s apart, so the 400 ms pause below leaves room for about eight of them.
    options.lookSeconds = 0.05;
    path = testing::temporarySocketPath("taken");
    std::filesystem::remove(path);
    // An ordinary file, not a socket, occupies the name. The bridge must leave it alone, as it may
    // belong to somebody else.
    std::ofstream(path) << "someone's file";
    options.socketPath = path;
    ::testing::internal::CaptureStderr();
    // The server is built here and not through startServer, which requires the socket path to be
    // set right after the start.
    server = std::make_unique<AIBridgeServer>(echo(), options);
    server->start();
    EXPECT_FALSE(server->socketPath());
    pumpFor(std::chrono::milliseconds(400));  // several tries
    EXPECT_FALSE(server->socketPath());
    std::filesystem::remove(path);
    // A generous limit for a slow machine; the loop ends as soon as the bridge listens.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!server->socketPath() && std::chrono::steady_clock::now() < limit) pumpFor(std::chrono::milliseconds(10));
    // The capture ends before the assertions, so that a failure can print what the bridge logged.
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(server->socketPath(), path) << log;
    auto response = call(path, Request("c1", "get_status", JSONValue::object({})));
    ASSERT_TRUE(response);
    EXPECT_EQ(testing::resultText(response->result), "ran get_status");
    // The whole log is compared, so a reason repeated on a later try would fail here, as would a
    // missing line about listening.
    EXPECT_EQ(log, "Tavlen AI bridge: " + path + " is taken by something that is not a socket of this user\n"
                   "Tavlen AI bridge: listening on " + path + "\n");

    const std::string other = testing::temporarySocketPath("taken-then-stopped");
    std::filesystem::remove(other);
    std::ofstream(other) << "someone's file";
    options.socketPath = other;
    ::testing::internal::CaptureStderr();
    AIBridgeServer stopped(echo(), options);
    stopped.start();
    // The stop comes while the name is still taken and a further look is due. The name is freed
    // afterwards, and the 300 ms wait covers about six looks that must not happen.
    stopped.stop();
    std::filesystem::remove(other);
    pumpFor(std::chrono::milliseconds(300));
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(stopped.socketPath());
    EXPECT_FALSE(std::filesystem::exists(other)) << "a stopped bridge took the name";
}

// A running bridge whose entry a cleaner removes, or replaces by a stale socket file, listens at
// the name again on its next look, by itself; a connection that was still sending its request
// when the entry went is answered all the same.
TEST_F(AIBridgeServerTest, ARunningBridgeWhoseEntryIsRemovedOrReplacedListensAgain) {
    auto pumpFor = [](std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    // Gives 0 when nothing is there or when the entry is not a socket, so a missing socket
    // compares unequal to a live one. lstat looks at the entry itself and does not follow a
    // symbolic link.
    auto inode = [](const std::string& at) {
        struct stat found {};
        return ::lstat(at.c_str(), &found) == 0 && S_ISSOCK(found.st_mode) ? found.st_ino : ino_t{0};
    };
    AIBridgeServer::Options options;
    options.lookSeconds = 0.05;
    // The half-sent request has to outlive the wait for the bridge to come back, which may take up
    // to a minute.
    options.requestSeconds = 120;
    ::testing::internal::CaptureStderr();
    startServer(echo(), options);
    const ino_t first = inode(path);
    ASSERT_NE(first, 0u);

    // One way of losing the entry. The rows run one after the other against the same server, so
    // the second also shows that a bridge can recover more than once.
    struct Row {
        const char* what;
        bool sending;  // a connection is half-way through its request meanwhile
        std::function<void()> spoil;
    };
    const std::vector<Row> rows{
        {"removed", true, [&] { std::filesystem::remove(path); }},
        {"replaced by a stale socket", false,
         [&] {
             std::filesystem::remove(path);
             // Listening creates the socket file and closing the descriptor does not remove it.
             // What remains looks like a socket, but a connection to it is refused.
             const int stale = mcpkit::MCPUnixSocket::listen(path);
             ::close(stale);  // the file stays, with nothing behind it
         }},
    };
    for (const Row& row : rows) {
        const ino_t before = inode(path);
        std::optional<int> queued;
        // Stays empty for a row without a half-sent request, and the check at the end of the loop
        // is then skipped.
        if (row.sending) {
            queued = mcpkit::MCPUnixSocket::connect(path, 5);
            // The first part of a JSON object without its line end, so the bridge cannot take the
            // request up yet and keeps reading.
            mcpkit::MCPUnixSocket::writeAll(*queued, "{\"bridge\": 1, ");
        }
        row.spoil();
        // Makes sure the damage was done before recovery is measured; otherwise the old socket
        // could answer and the row would prove nothing.
        EXPECT_NE(inode(path), before) << row.what;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        // Tries one real call. Before the bridge listens again, connecting throws, and that counts
        // as not yet answered.
        const auto answers = [&] {
            try {
                return call(path, Request("p", "get_status", JSONValue::object({}))).has_value();
            } catch (const mcpkit::MCPUnixSocket::SocketError&) {
                return false;  // nothing listens there yet
            }
        };
        while (!answers() && std::chrono::steady_clock::now() < limit) pumpFor(std::chrono::milliseconds(20));
        auto response = call(path, Request("c1", "get_status", JSONValue::object({})));
        ASSERT_TRUE(response) << row.what;
        EXPECT_EQ(testing::resultText(response->result), "ran get_status") << row.what;
        EXPECT_EQ(server->socketPath(), path) << row.what;
        if (queued) {
            auto future = std::async(std::launch::async, [&] {
                // Completes the object begun before the entry was lost: both parts together read
                // {"bridge": 1, "id": "q", ...}. The open connection does not depend on the file,
                // so the answer must still arrive on it.
                mcpkit::MCPUnixSocket::writeLine(*queued, R"("id": "q", "tool": "get_status", "arguments": {}})");
                return mcpkit::MCPUnixSocket::readLine(*queued, 1 << 20);
            });
            auto answer = pumpUntil(future);
            ::close(*queued);
            ASSERT_TRUE(answer) << row.what;
            auto decoded = mcpkit::MCPBridge::Response::decode(*answer);
            ASSERT_TRUE(decoded) << *answer;
            EXPECT_EQ(decoded->id, "q");
        }
    }
    // A bridge at rest looks and does nothing: the same socket stays.
    const ino_t settled = inode(path);
    // About six looks fit into this time. An unchanged inode shows that a look at an intact entry
    // does not bind the name anew.
    pumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(inode(path), settled);
    server->stop();
    server.reset();
    const std::string log = ::testing::internal::GetCapturedStderr();
    // One line for each row and nothing else. A bridge that gets its name at the first try
    // therefore logs nothing about listening, and stopping it is silent too.
    EXPECT_EQ(log, "Tavlen AI bridge: " + path + " was removed or replaced; listening there again\n"
                   "Tavlen AI bridge: " + path + " was removed or replaced; listening there again\n");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(AIBridgeServerTest, AnAnswerTooBigForTheSocketArrivesWholeAndCallsInTurnAreNeverBusy) {
    // Far more than a socket buffer holds: the main thread writes what fits, the connection's
    // thread the rest.
    const std::string big(4 << 20, 'z');
    AIBridgeServer::Options options;
    // With a single place, a call that came before the last one had given its place back would be
    // answered as busy.
    options.maximumConnections = 1;
    startServer(
        [&](const Request& request, std::function<bool()> onStart, AIToolRouter::Reply reply) {
            onStart();
            reply({mcpkit::MCPBridge::textResult(request.tool == "big" ? big : "ran " + request.tool, false),
                   std::nullopt});
        },
        options);
    auto large = call(path, Request("b", "big", JSONValue::object({})));
    ASSERT_TRUE(large);
    EXPECT_EQ(testing::resultText(large->result), big);
    // A helper that calls again as soon as it has its answer finds the one connection free.
    for (int i = 0; i < 20; ++i) {
        // Twenty calls in a row leave no pause between an answer and the next request, so a place
        // freed too late has many chances to show.
        auto answer = call(path, Request("c" + std::to_string(i), "get_status", JSONValue::object({})));
        ASSERT_TRUE(answer);
        EXPECT_EQ(testing::resultText(answer->result), "ran get_status") << i;
    }
}

TEST_F(AIBridgeServerTest, BadInputIsAnsweredOrClosedAndTheBridgeKeepsServing) {
    AIBridgeServer::Options options;
    // Small enough that the 10000 byte line below passes it, and large enough for the ordinary
    // requests in this test.
    options.maximumLineBytes = 4096;
    startServer(echo(), options);

    // The first line is not JSON at all. The second is valid JSON, but its id is a number where
    // the other requests have a string, and both get the same answer.
    for (const std::string line : {"{not json", R"({"bridge": 1, "id": 5, "tool": "x", "arguments": {}})"}) {
        auto future = std::async(std::launch::async, [&] { return bridgeExchange(path, line); });
        auto answer = pumpUntil(future);
        ASSERT_TRUE(answer) << line;
        auto response = mcpkit::MCPBridge::Response::decode(*answer);
        ASSERT_TRUE(response);
        // The request could not be read, so there is no id to give back, and the answer carries an
        // empty one.
        EXPECT_EQ(response->id, "");
        EXPECT_EQ(testing::resultText(response->result), AIBridgeServer::unreadableText);
        EXPECT_TRUE(testing::isError(response->result));
        EXPECT_FALSE(response->health);
        EXPECT_EQ(response->catalog, mcpkit::MCPCatalogSync::fingerprint());
    }

    // Past the line limit: told so in words, then closed. A peer that sends nothing: closed
    // without an answer.
    auto huge = std::async(std::launch::async, [&] { return bridgeExchange(path, std::string(10000, 'x')); });
    auto hugeAnswer = pumpUntil(huge);
    ASSERT_TRUE(hugeAnswer);
    auto tooLarge = mcpkit::MCPBridge::Response::decode(*hugeAnswer);
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->id, "");
    EXPECT_EQ(testing::resultText(tooLarge->result), AIBridgeServer::tooLargeText);
    EXPECT_TRUE(testing::isError(tooLarge->result));
    auto silent = std::async(std::launch::async, [&] {
        // Closing the writing side afterwards tells the bridge that no request will come, while
        // this end can still read. An empty result from readLine then means the connection closed
        // without a line.
        const int fd = mcpkit::MCPUnixSocket::connect(path, 5);
        ::shutdown(fd, SHUT_WR);
        auto line = mcpkit::MCPUnixSocket::readLine(fd, 1024, 60);
        ::close(fd);
        return line;
    });
    EXPECT_FALSE(pumpUntil(silent));

    auto after = call(path, Request("c3", "get_status", JSONValue::object({})));
    ASSERT_TRUE(after);
    EXPECT_EQ(testing::resultText(after->result), "ran get_status");
}

TEST_F(AIBridgeServerTest, ProbesReportCallStatesAndTheWatchdog) {
    // The watchdog function captures this variable by reference, so the reset further down changes
    // what the running bridge sees.
    std::optional<double> stuck = 12.5;
    AIBridgeServer::Options options;
    options.watchdogStuckSeconds = [&] { return stuck; };
    startServer(echo(), options);

    auto plain = probe(JSONValue::object({}));
    EXPECT_EQ(plain.health->mainThreadStuckSeconds, 12.5);
    // A probe that names no call reports no call state, which differs from the unknown state
    // reported for an id nobody registered.
    EXPECT_FALSE(plain.health->call);
    EXPECT_EQ(testing::resultText(plain.result), "probe");

    // Registered by hand, with no request behind it, so the call stays waiting until a probe
    // abandons it.
    server->calls().begin("queued");
    EXPECT_EQ(probe(JSONValue::object({{"call", "queued"}})).health->call, CallState::waiting);
    // The abandon happens within the probe, and the state reported is the one after it.
    EXPECT_EQ(probe(JSONValue::object({{"call", "queued"}, {"abandon", true}})).health->call, CallState::dropped);
    EXPECT_FALSE(server->calls().markRunning("queued"));
    EXPECT_EQ(probe(JSONValue::object({{"call", "nobody"}})).health->call, CallState::unknown);

    // Without the watchdog the main thread is pinged; the test thread runs its loop.
    stuck.reset();
    EXPECT_EQ(probe(JSONValue::object({})).health->mainThreadStuckSeconds, 0.0);
}

// The handler keeps both callbacks and calls neither, which leaves the call waiting on the main
// thread while its client goes away.
TEST_F(AIBridgeServerTest, AHungUpHelperDropsItsQueuedCall) {
    std::function<bool()> heldStart;
    AIToolRouter::Reply heldReply;
    startServer([&](const Request&, std::function<bool()> onStart, AIToolRouter::Reply reply) {
        heldStart = std::move(onStart);
        heldReply = std::move(reply);
    });
    const int fd = mcpkit::MCPUnixSocket::connect(path, 5);
    // The request is written without waiting for an answer, so this thread is free to pump events
    // until the handler has it.
    mcpkit::MCPUnixSocket::writeLine(fd, Request("slow", "add_clips", JSONValue::object({})).encoded());
    while (!heldReply) QCoreApplication::processEvents();
    ::close(fd);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // No events are pumped in this loop. The drop must come from the bridge's own threads, as a
    // busy main thread could not notice the hang-up.
    while (server->calls().state("slow") != CallState::dropped && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(server->calls().state("slow"), CallState::dropped);
    // The main thread gets to the call too late: onStart returns false, which tells a handler not
    // to do the work.
    EXPECT_FALSE(heldStart());
    // A reply is still accepted after the peer has gone, so a handler need not check the
    // connection first.
    heldReply({mcpkit::MCPBridge::textResult("dropped", true), std::nullopt});
}

TEST_F(AIBridgeServerTest, CallsBeyondTheConnectionLimitAreRefusedButProbesAnswered) {
    // Replies are stored and onStart is not called, so the call keeps its place and its state
    // stays waiting, as the probe below expects.
    std::vector<AIToolRouter::Reply> held;
    AIBridgeServer::Options options;
    options.maximumConnections = 1;
    // With a watchdog value at hand, a probe need not ping the main thread.
    options.watchdogStuckSeconds = [] { return std::optional<double>(0); };
    startServer([&](const Request&, std::function<bool()>, AIToolRouter::Reply reply) { held.push_back(reply); },
                options);
    auto first = std::async(std::launch::async,
                            [&] { return bridgeExchange(path, Request("one", "add_clips", JSONValue::object({})).encoded()); });
    while (held.empty()) QCoreApplication::processEvents();

    // The one place is taken by the first call, so this one is answered at once with the busy text
    // and never reaches the handler.
    auto busy = call(path, Request("two", "add_clips", JSONValue::object({})));
    ASSERT_TRUE(busy);
    EXPECT_EQ(testing::resultText(busy->result), AIBridgeServer::busyText);
    EXPECT_TRUE(probe(JSONValue::object({{"call", "one"}})).health->call == CallState::waiting);

    held.front()({mcpkit::MCPBridge::textResult("done", false), std::nullopt});
    auto answer = pumpUntil(first);
    ASSERT_TRUE(answer);
    EXPECT_EQ(testing::resultText(mcpkit::MCPBridge::Response::decode(*answer)->result), "done");
}

TEST_F(AIBridgeServerTest, EveryConnectionUpToTheBoundIsServedAtOnceAndStopEndsEveryConnectionThread) {
    // Four held calls fill the bridge; a fifth is refused in each round.
    constexpr std::size_t bound = 4;
    std::vector<AIToolRouter::Reply> held;
    AIBridgeServer::Options options;
    options.maximumConnections = bound;
    options.watchdogStuckSeconds = [] { return std::optional<double>(0); };
    startServer([&](const Request&, std::function<bool()>, AIToolRouter::Reply reply) { held.push_back(reply); },
                options);
    // Two rounds: the second is served by the threads the first one made.
    for (int round = 0; round < 2; ++round) {
        std::vector<std::future<std::optional<std::string>>> calls;
        for (std::size_t i = 0; i < bound; ++i)
            calls.push_back(std::async(std::launch::async, [&, i] {
                return bridgeExchange(path, Request("c" + std::to_string(i), "add_clips", JSONValue::object({})).encoded());
            }));
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (held.size() < bound && std::chrono::steady_clock::now() < limit) QCoreApplication::processEvents();
        // All four have reached the handler while none has been answered, which shows that they
        // are served side by side and not in turn.
        ASSERT_EQ(held.size(), bound);
        auto refused = call(path, Request("over", "add_clips", JSONValue::object({})));
        ASSERT_TRUE(refused);
        EXPECT_EQ(testing::resultText(refused->result), AIBridgeServer::busyText);
        // The thread that answered "busy" keeps its serving name until it takes up the accepting
        // again, a moment after its answer left: wait for it rather than catch it on the way.
        const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (threadsNamed("Tavlen AI call") > static_cast<int>(bound) && std::chrono::steady_clock::now() < settled)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // An exact count after two rounds: a thread left over from the first round would make more
        // than four.
        EXPECT_EQ(threadsNamed("Tavlen AI call"), static_cast<int>(bound));

        // All replies go out before the list is cleared, so the next round counts its own calls
        // from zero.
        for (const AIToolRouter::Reply& reply : held) reply({mcpkit::MCPBridge::textResult("done", false), std::nullopt});
        held.clear();
        for (auto& answer : calls) {
            auto line = pumpUntil(answer);
            ASSERT_TRUE(line);
            EXPECT_EQ(testing::resultText(mcpkit::MCPBridge::Response::decode(*line)->result), "done");
        }
    }

    // A call still waiting for the main thread does not hold stop up.
    auto waiting = std::async(std::launch::async,
                              [&] { return bridgeExchange(path, Request("late", "add_clips", JSONValue::object({})).encoded()); });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (held.empty() && std::chrono::steady_clock::now() < limit) QCoreApplication::processEvents();
    ASSERT_EQ(held.size(), 1u);
    // The held call soon passes the accepting on to another thread.
    while (threadsNamed("Tavlen AI bridge") == 0 && std::chrono::steady_clock::now() < limit)
        QCoreApplication::processEvents();
    EXPECT_EQ(threadsNamed("Tavlen AI bridge"), 1) << "one thread accepts the next connection meanwhile";
    // The reply to "late" is still held and nothing pumps events here, so a stop that waited for
    // the main thread to answer would hang.
    server->stop();
    EXPECT_EQ(threadsNamed("Tavlen AI call"), 0);
    EXPECT_EQ(threadsNamed("Tavlen AI bridge"), 0);
    // The client thread has to come back as well, as its connection ends with the stop. What it
    // received does not matter here.
    waiting.get();

    // The bridge serves again after a restart.
    server->start();
    server->stop();
    // The first server's handler only stores replies, so a new one with the echo handler takes
    // over the same path to show a call answered there.
    server = std::make_unique<AIBridgeServer>(echo(), AIBridgeServer::Options{path, {}, bound});
    server->start();
    auto again = call(path, Request("again", "get_status", JSONValue::object({})));
    ASSERT_TRUE(again);
    EXPECT_EQ(testing::resultText(again->result), "ran get_status");
}

// A quick call keeps its thread accepting; a connection that stays silent, or a call that stays
// on the main thread, hands the accepting on, so neither holds up the calls after it.
TEST_F(AIBridgeServerTest, ASilentConnectionOrAHeldCallDoesNotHoldUpTheNextCall) {
    std::vector<AIToolRouter::Reply> held;
    AIBridgeServer::Options options;
    options.requestSeconds = 120;  // the silent peer below writes late, but well within this
    startServer(
        [&](const Request& request, std::function<bool()> onStart, AIToolRouter::Reply reply) {
            onStart();
            // The call is marked as running before its reply is put away, which is why its state
            // is running below and not waiting.
            if (request.tool == "add_clips") return held.push_back(std::move(reply));
            reply({mcpkit::MCPBridge::textResult("ran " + request.tool, false), std::nullopt});
        },
        options);
    for (int i = 0; i < 5; ++i) {
        auto quick = call(path, Request("q" + std::to_string(i), "get_status", JSONValue::object({})));
        ASSERT_TRUE(quick);
        EXPECT_EQ(testing::resultText(quick->result), "ran get_status");
    }

    // Connected, but nothing is written until the end of the test. The thread reading from it must
    // not be the only one that could accept the next call.
    const int silent = mcpkit::MCPUnixSocket::connect(path, 5);
    auto afterSilent = call(path, Request("s", "get_status", JSONValue::object({})));
    ASSERT_TRUE(afterSilent);
    EXPECT_EQ(testing::resultText(afterSilent->result), "ran get_status");

    auto slow = std::async(std::launch::async,
                           [&] { return bridgeExchange(path, Request("h", "add_clips", JSONValue::object({})).encoded()); });
    while (held.empty()) QCoreApplication::processEvents();
    auto afterHeld = call(path, Request("a", "get_status", JSONValue::object({})));
    ASSERT_TRUE(afterHeld);
    EXPECT_EQ(testing::resultText(afterHeld->result), "ran get_status");
    EXPECT_EQ(server->calls().state("h"), CallState::running);

    held.front()({mcpkit::MCPBridge::textResult("done", false), std::nullopt});
    auto slowAnswer = pumpUntil(slow);
    ASSERT_TRUE(slowAnswer);
    EXPECT_EQ(testing::resultText(mcpkit::MCPBridge::Response::decode(*slowAnswer)->result), "done");
    // The silent peer still gets its answer once it writes.
    mcpkit::MCPUnixSocket::writeLine(silent, Request("late", "get_status", JSONValue::object({})).encoded());
    // Reading blocks, and the answer needs the main thread for the handler, so the read runs on
    // another thread while this one pumps events.
    auto late = std::async(std::launch::async, [&] { return mcpkit::MCPUnixSocket::readLine(silent, 1 << 20, 60); });
    auto lateLine = pumpUntil(late);
    ::close(silent);
    ASSERT_TRUE(lateLine);
    EXPECT_EQ(testing::resultText(mcpkit::MCPBridge::Response::decode(*lateLine)->result), "ran get_status");
}

// A request may take its time to arrive: half a line, a pause of six seconds, then the rest is
// answered (a request is given up only after 120 s).
TEST_F(AIBridgeServerTest, ARequestThatArrivesSlowlyIsAnswered) {
    startServer(echo(), AIBridgeServer::Options{});
    const int slow = mcpkit::MCPUnixSocket::connect(path, 5);
    const std::string line = Request("slow", "get_status", JSONValue::object({})).encoded();
    // Half the line goes out without a line end, so the bridge has to keep what it has read and
    // wait for more.
    mcpkit::MCPUnixSocket::writeAll(slow, line.substr(0, line.size() / 2));
    auto answer = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::seconds(6));
        mcpkit::MCPUnixSocket::writeAll(slow, line.substr(line.size() / 2) + "\n");
        return mcpkit::MCPUnixSocket::readLine(slow, 1 << 20, 60);
    });
    std::optional<std::string> answered;
    // An exception from the client thread is turned into a test failure here, so that the
    // descriptor is still closed below.
    try {
        answered = pumpUntil(answer);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    ::close(slow);
    ASSERT_TRUE(answered);
    EXPECT_EQ(testing::resultText(mcpkit::MCPBridge::Response::decode(*answered)->result), "ran get_status");
}

// Connections that send nothing, or half a line, hold no place among the calls served at once
// and do not hold up accepting; each is closed once its request time is over.
TEST_F(AIBridgeServerTest, SilentAndHalfSentConnectionsLockNobodyOutAndAreClosed) {
    AIBridgeServer::Options options;
    options.requestSeconds = 1;
    startServer(echo(), options);
    // Twice as many stalled connections as there are places for calls, so if they took places the
    // calls below would be refused.
    const std::size_t many = 2 * options.maximumConnections;
    std::vector<int> stalled;
    for (std::size_t i = 0; i < many; ++i) {
        stalled.push_back(mcpkit::MCPUnixSocket::connect(path, 5));
        // Even ones send nothing and odd ones half a request, so both kinds of stalling are
        // present in equal number.
        if (i % 2 == 1) {
            const std::string half = Request("half", "get_status", JSONValue::object({})).encoded();
            mcpkit::MCPUnixSocket::writeAll(stalled.back(), half.substr(0, half.size() / 2));
        }
    }
    for (int i = 0; i < 3; ++i) {
        auto answer = call(path, Request("c" + std::to_string(i), "get_status", JSONValue::object({})));
        ASSERT_TRUE(answer);
        EXPECT_EQ(testing::resultText(answer->result), "ran get_status") << i;
    }
    // Every stalled connection is closed by the bridge, unanswered.
    for (int fd : stalled) {
        // An empty result means the bridge closed the connection without a line. The reader waits
        // far longer than the request time of one second, so the bridge is the one to end it.
        auto closed = std::async(std::launch::async, [fd] { return mcpkit::MCPUnixSocket::readLine(fd, 1 << 20, 60); });
        EXPECT_FALSE(pumpUntil(closed));
        ::close(fd);
    }
    // Calls could also fail to notice a refusal that went to a stalled peer, so the bridge's own
    // count of busy answers is checked as well.
    EXPECT_EQ(server->busyAnswers(), 0u);
}

TEST_F(AIBridgeServerTest, StartTwiceChangesNothingAndStopRemovesTheSocket) {
    startServer(echo());
    // A second start must neither replace the socket nor lose the path of the first.
    server->start();
    EXPECT_EQ(server->socketPath(), path);
    server->stop();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(server->socketPath());
    // Stopping a stopped bridge does nothing, and TearDown stops this one once more.
    server->stop();
}

}  // namespace
}  // namespace tavlen
