// The answer line of a call's connection, as it arrives in pieces, with more behind it, past the
// limit, and at the end of the stream.
#include "mcp-helper/AnswerLines.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace orvikmcp::testing {
namespace {

using mcpkit::MCPUnixSocket::LineProgress;
using mcpkit::MCPUnixSocket::SocketError;

// A connected socket pair: the tests write into ends[1] as the application and read from ends[0]
// as the helper.
struct Pair {
    int ends[2] = {-1, -1};
    Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
    ~Pair() {
        for (int fd : ends)
            if (fd >= 0) ::close(fd);
    }
    void send(const std::string& bytes) const {
        ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void hangUp() {
        ::close(ends[1]);
        // Marks the end as closed, so that the destructor does not close a descriptor number that
        // may belong to another file by then.
        ends[1] = -1;
    }
};

TEST(HelperAnswerLines, StepsOfArrivingLines) {
    enum class Do { send, hangUp, read };
    struct Step {
        Do what;
        std::string bytes;  // sent, or the line expected
        LineProgress progress = LineProgress::complete;
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
    };
    // In the first case "ab" and "c\nne" join to "abc". Reading again gives "abc" once more: a
    // finished line stays, and the "ne" behind it is not added.
    const std::vector<Case> cases = {
        {"a line in pieces",
         {{Do::send, "ab"}, {Do::read, "", LineProgress::partial}, {Do::send, "c\nne"}, {Do::read, "abc"},
          {Do::read, "abc"}}},
        {"two lines at once: the first", {{Do::send, "one\ntwo\n"}, {Do::read, "one"}}},
        {"an empty line", {{Do::send, "\nx\n"}, {Do::read, ""}}},
        {"the last line without a line feed",
         {{Do::send, "last"}, {Do::read, "", LineProgress::partial}, {Do::hangUp, ""}, {Do::read, "last"}}},
        {"nothing before the end",
         {{Do::read, "", LineProgress::partial}, {Do::hangUp, ""}, {Do::read, "", LineProgress::ended}}},
        {"a line feed just at the end", {{Do::send, "one\n"}, {Do::hangUp, ""}, {Do::read, "one"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair pair;
        AnswerLines lines;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = c.steps[i];
            switch (step.what) {
                case Do::send: pair.send(step.bytes); break;
                case Do::hangUp: pair.hangUp(); break;
                case Do::read:
                    // The limit of 1000 bytes is far above every line here, so it plays no part in
                    // these cases.
                    ASSERT_EQ(lines.readAvailable(pair.ends[0], 1000), step.progress);
                    if (step.progress == LineProgress::complete) {
                        EXPECT_EQ(lines.line(), step.bytes);
                    }
                    break;
            }
        }
    }
}

TEST(HelperAnswerLines, ALineOverTheLimitIsRefusedAndOneAtItIsTaken) {
    {
        Pair pair;
        AnswerLines lines;
        // Eleven bytes are sent against a limit of 10: the line feed does not count towards the
        // limit.
        pair.send(std::string(10, 'a') + "\n");
        ASSERT_EQ(lines.readAvailable(pair.ends[0], 10), LineProgress::complete);
        EXPECT_EQ(lines.line(), std::string(10, 'a'));
    }
    // Refusal must not depend on the line feed: 11 bytes are refused with and without one, as is a
    // text far past the limit.
    for (const std::string& sent : {std::string(11, 'a'), std::string(11, 'a') + "\n", std::string(5000, 'b')}) {
        Pair pair;
        AnswerLines lines;
        pair.send(sent);
        try {
            lines.readAvailable(pair.ends[0], 10);
            ADD_FAILURE() << "taken: " << sent.size() << " bytes";
        } catch (const SocketError& error) {
            EXPECT_STREQ(error.what(), "message too large");
        }
    }
    // A read that fails outright must surface as a SocketError, not as the end of the stream.
    AnswerLines lines;
    EXPECT_THROW(lines.readAvailable(-1, 10), SocketError);
}

// A line of some megabytes from a writer that sends it in pieces, then a second connection on
// the same thread that reuses the buffer: both arrive whole.
TEST(HelperAnswerLines, LargeLinesArriveWholeAndTheBufferIsReused) {
    for (const std::size_t size : {std::size_t{3} << 20, std::size_t{100}}) {
        std::string sent;
        // Running numbers make a lost, doubled or swapped piece visible, which one repeated letter
        // would hide. The text stops at the first length that reaches the size: for 100 it ends
        // with "36," at 101 bytes.
        for (std::size_t i = 0; sent.size() < size; ++i) sent += std::to_string(i) + ",";
        Pair pair;
        // Written from a second thread because megabytes do not fit into the socket's buffer: a
        // blocking write on the reading thread would wait forever.
        std::thread writer([&] {
            for (std::size_t at = 0; at < sent.size(); at += 100000) pair.send(sent.substr(at, 100000));
            pair.send("\nrest");
        });
        AnswerLines lines;
        LineProgress progress = LineProgress::partial;
        while (progress == LineProgress::partial) {
            progress = lines.readAvailable(pair.ends[0], 64 << 20);
            // A partial result comes back without waiting for more input, so the loop gives the
            // writer a chance to run.
            if (progress == LineProgress::partial) std::this_thread::yield();
        }
        // Joined before the assertion, since leaving the test with a joinable thread would
        // terminate the process.
        writer.join();
        ASSERT_EQ(progress, LineProgress::complete);
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes.
        EXPECT_TRUE(lines.line() == sent) << "the line differs";
    }
}

}  // namespace
}  // namespace orvikmcp::testing
