#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/ai/AILargeAnswerFixtures.h"

#include "Tavlen/ai/bridge/AIBridgeLine.h"
#include "Tavlen/ai/bridge/AIBridgeServer.h"
#include "mcp-kit/MCPCatalogSync.h"
#include "mcp-kit/MCPUnixSocket.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <thread>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using mcpkit::MCPBridge::Request;
using mcpkit::MCPBridge::Response;

// Everything the other end of a socket pair receives until it is shut down, read a little at a
// time so that the writer meets a full socket again and again.
std::future<std::string> drain(int fd) {
    return std::async(std::launch::async, [fd] {
        std::string received;
        char chunk[1500];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) break;
            received.append(chunk, static_cast<std::size_t>(n));
        }
        return received;
    });
}

struct Pieces {
    const char* name;
    std::string head;
    std::shared_ptr<const std::string> middle;
    std::string tail;
};

std::vector<Pieces> pieceTable() {
    std::string large(3 << 20, 'm');
    for (std::size_t i = 0; i < large.size(); i += 4093) large[i] = static_cast<char>('a' + i % 26);
    const auto big = std::make_shared<const std::string>(large);
    return {
        {"a whole line", std::string(200000, 'w') + "\n", nullptr, ""},
        {"head, kept text and tail", "{\"id\":\"c1\",\"result\":", big, "}\n"},
        {"no head", "", big, "}\n"},
        {"an empty kept text", "{\"result\":", std::make_shared<const std::string>(), "}\n"},
        {"only a tail", "", nullptr, "\n"},
    };
}

TEST(AIBridgeLine, WritesEveryPieceInOrderWhateverTheSocketTakesAtOnce) {
    for (const Pieces& pieces : pieceTable()) {
        const std::string whole = pieces.head + (pieces.middle ? *pieces.middle : "") + pieces.tail;
        for (const bool thenWait : {false, true}) {
            int ends[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
            const int small = 8192;
            ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
            auto received = drain(ends[1]);
            AIBridgeLine line(pieces.head, pieces.middle, pieces.tail);
            EXPECT_EQ(line.remaining(), whole.size()) << pieces.name;
            // What the socket takes now, over and over, with the rest always the line's end.
            for (int round = 0; !line.done() && round < (thenWait ? 3 : 1000000); ++round) {
                ASSERT_TRUE(line.writeAvailable(ends[0])) << pieces.name;
                ASSERT_EQ(line.text(), whole.substr(whole.size() - line.remaining())) << pieces.name;
                pollfd writable{ends[0], POLLOUT, 0};
                ::poll(&writable, 1, 1000);
            }
            if (thenWait) line.writeAll(ends[0]);
            EXPECT_TRUE(line.done()) << pieces.name;
            ::shutdown(ends[0], SHUT_WR);
            EXPECT_EQ(received.get(), whole) << pieces.name << (thenWait ? ", then waiting" : "");
            ::close(ends[0]);
            ::close(ends[1]);
        }
    }
}

TEST(AIBridgeLine, APeerThatHasGoneFailsTheWrite) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    ::close(ends[1]);
    AIBridgeLine line("{", std::make_shared<const std::string>(1000, 'x'), "}\n");
    EXPECT_FALSE(line.writeAvailable(ends[0]));
    EXPECT_TRUE(line.done());  // given up: nothing more is written
    ::close(ends[0]);
}

// A write that waits fails in the system's words, as the kit's own line writer says it: for a
// peer that has gone and for one that reads nothing until the send time-out runs out.
TEST(AIBridgeLine, AWriteThatWaitsFailsInTheSystemsWords) {
    const struct {
        const char* name;
        bool peerGone;
        int error;
    } cases[] = {{"the peer has gone", true, EPIPE}, {"the peer reads nothing", false, EAGAIN}};
    for (const auto& c : cases) {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        if (c.peerGone) ::close(ends[1]);
        mcpkit::MCPUnixSocket::setTimeouts(ends[0], 1);
        // Far more than the socket buffers hold.
        AIBridgeLine line("{", std::make_shared<const std::string>(8 << 20, 'x'), "}\n");
        std::string message;
        try {
            line.writeAll(ends[0]);
        } catch (const mcpkit::MCPUnixSocket::SocketError& error) {
            message = error.what();
        }
        EXPECT_EQ(message, "write: " + std::string(std::strerror(c.error))) << c.name;
        ::close(ends[0]);
        if (!c.peerGone) ::close(ends[1]);
    }
}

class AIBridgeAnswerLineTest : public ::testing::Test {
protected:
    void SetUp() override { testing::eventLoop(); }
    void TearDown() override {
        if (server) server->stop();
    }
    std::string path = testing::temporarySocketPath("answer-lines");
    std::unique_ptr<AIBridgeServer> server;
};

TEST_F(AIBridgeAnswerLineTest, ARepeatedLargeAnswerIsSentByteForByteAsWrittenAfresh) {
    const AIToolResult::KnownText report = testing::largeReport();
    const mcpkit::MCPBridge::ProjectStamp stamp("run-1", std::string("/tmp/Film.orvik"), "Film", std::string("p1"));
    // What each tool call answers, by the tool it names.
    std::map<std::string, AIToolResult> answers{{"same", testing::timelineAnswer(report)},
                                                {"moved", testing::timelineAnswer(report, 0, 1.5)},
                                                {"error", [&] {
                                                     AIToolResult r = testing::timelineAnswer(report);
                                                     r.isError = true;
                                                     return r;
                                                 }()}};
    AIBridgeServer::Options options;
    options.socketPath = path;
    server = std::make_unique<AIBridgeServer>(
        [&](const Request& request, std::function<bool()> onStart, AIToolRouter::Reply reply) {
            onStart();
            // Built afresh for every call, as the tools build it.
            AIToolResult result = request.tool == "same" ? testing::timelineAnswer(report) : answers.at(request.tool);
            reply({result.resultJSON(), stamp});
        },
        options);
    server->start();
    ASSERT_EQ(server->socketPath(), path);

    auto exchange = [&](const Request& request) {
        auto future = std::async(std::launch::async, [&] { return testing::bridgeExchange(path, request.encoded()); });
        return testing::pumpUntil(future).value_or("");
    };
    const std::string fingerprint = mcpkit::MCPCatalogSync::fingerprint();
    // Ids the helper may send, some with bytes that are escaped in the line.
    const std::vector<std::string> ids{"c1", "a\x01" "b", "q\"uote\\", "caf\xC3\xA9", std::string("n\0l", 3), "\xFF"};
    for (const char* tool : {"same", "moved", "same", "error", "same", "same"}) {
        for (const std::string& id : ids) {
            const Request request(id, tool, JSONValue::object({}));
            const std::string expected =
                Response(id, testing::freshResult(answers.at(tool)), stamp, {}, fingerprint).encoded();
            EXPECT_EQ(exchange(request), expected) << tool << " " << id;
        }
    }
    // The repeated answers went the kept way: the memo holds the answer and its text.
    const JSONValue kept = testing::timelineAnswer(report).resultJSON();
    ASSERT_TRUE(AIAnswerMemo::shared().resultText(kept));
    EXPECT_EQ(*AIAnswerMemo::shared().resultText(kept), testing::freshResult(answers.at("same")).encodedData());
}

}  // namespace
}  // namespace tavlen
