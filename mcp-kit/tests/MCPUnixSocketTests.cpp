/*
 * Tests helpers that exchange single lines of text over Unix domain sockets. The first group works
 * on a connected pair held in one process and covers reading, writing, limits, time-outs and a
 * vanished peer. The second works in a temporary folder and covers the life of a socket name:
 * creating it, connecting to it, replacing a stale one, and refusing what belongs to something
 * else. Failures are compared by their exact text, so rewording a message means changing these
 * tests too.
 */
#include "mcp-kit/MCPUnixSocket.h"

#include "mcp-kit/tests/JSONPrinting.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sock = mcpkit::MCPUnixSocket;
namespace fs = std::filesystem;

namespace {

class SocketPair : public ::testing::Test {
protected:
    // -1 marks an end that is not open, which lets a test close an end early and TearDown() pass
    // over it.
    int ends[2] = {-1, -1};
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
    void TearDown() override {
        closeEnd(0);
        closeEnd(1);
    }
    // Resetting the entry matters: a second close could hit an unrelated descriptor that has since
    // been given the same number.
    void closeEnd(int i) {
        if (ends[i] >= 0) ::close(ends[i]);
        ends[i] = -1;
    }
    // Writes the raw bytes without adding a line feed, so a test decides where a line is cut.
    void send(int i, std::string_view bytes) {
        ASSERT_EQ(::write(ends[i], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

class SocketFolder : public ::testing::Test {
protected:
    std::string folder;
    void SetUp() override {
        // mkdtemp() writes the generated name into this buffer, so it has to be a writable array.
        // The short base also leaves room under the 103-byte limit on socket paths.
        char name[] = "/tmp/mksockXXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override { fs::remove_all(folder); }
};

// Follows links, so for a link it reports the target's bits. The mask drops the file type but
// keeps the sticky and set-id bits.
mode_t permissions(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Returns the error's text so that callers can compare it. Only SocketError is caught; another
// exception reaches GoogleTest and fails the test there.
std::string expectSocketError(const std::function<void()>& run) {
    try {
        run();
    } catch (const sock::SocketError& e) {
        return e.description();
    }
    ADD_FAILURE() << "no SocketError";
    return {};
}

}  // namespace

// Each direction of a connection carries one line: what follows the first line feed of a chunk
// is dropped, and a peer that has closed is seen as closed once that line is read.
TEST_F(SocketPair, BytesAfterTheLineFeedOfAChunkAreDropped) {
    const struct {
        std::string sent;
        bool closeAfter;
        std::optional<std::string> first;
        bool closedAfterRead;
    } cases[] = {
        {"first line\nsecond line\nlast", true, "first line", true},
        {"one\ntwo\n", false, "one", false},
        {"{\"id\":1}\n", true, "{\"id\":1}", true},
    };
    // Each case opens its own pair, since whether the writer closes differs. In the first, "first
    // line" is returned and the next read finds the end of the stream, not "second line".
    for (const auto& c : cases) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        ASSERT_EQ(::write(pair[0], c.sent.data(), c.sent.size()), static_cast<ssize_t>(c.sent.size()));
        if (c.closeAfter) ::close(pair[0]);
        EXPECT_EQ(sock::readLine(pair[1], 1024), c.first) << c.sent;
        EXPECT_EQ(sock::peerClosed(pair[1]), c.closedAfterRead) << c.sent;
        if (c.closeAfter) {
            EXPECT_EQ(sock::readLine(pair[1], 1024), std::nullopt) << c.sent;
        }
        std::string gathered;
        if (!c.closeAfter) {
            // With the writer still open, partial shows that "two" was dropped: had it been kept,
            // a complete line would be waiting.
            EXPECT_EQ(sock::readAvailable(pair[1], gathered, 100), sock::LineProgress::partial) << c.sent;
            ::close(pair[0]);
        }
        ::close(pair[1]);
    }
}

// The buffer belongs to the caller and carries the unfinished line from one call to the next.
// Having nothing to read gives partial straight away, although the descriptor is a blocking one.
TEST_F(SocketPair, ReadAvailableGathersALineThatArrivesInPieces) {
    std::string gathered;
    EXPECT_EQ(sock::readAvailable(ends[1], gathered, 100), sock::LineProgress::partial);
    send(0, "{\"id\":");
    EXPECT_EQ(sock::readAvailable(ends[1], gathered, 100), sock::LineProgress::partial);
    EXPECT_EQ(gathered, "{\"id\":");
    send(0, "1}\n{\"id\":2}\n");
    EXPECT_EQ(sock::readAvailable(ends[1], gathered, 100), sock::LineProgress::complete);
    EXPECT_EQ(gathered, "{\"id\":1}");
    // A finished line stays in the buffer, so it must be emptied before the next line is gathered.
    gathered.clear();
    EXPECT_EQ(sock::readAvailable(ends[1], gathered, 100), sock::LineProgress::partial) << "the rest of the chunk is dropped";
    EXPECT_EQ(gathered, "");
    // Twelve bytes without a line feed, against a limit of ten.
    send(0, "0123456789ab");
    EXPECT_EQ(expectSocketError([&] { sock::readAvailable(ends[1], gathered, 10); }), "message too large");
    gathered.clear();
    closeEnd(0);
    EXPECT_EQ(sock::readAvailable(ends[1], gathered, 100), sock::LineProgress::ended);
}

TEST_F(SocketPair, ReadLineWithinATimeBoundsAPartialLine) {
    // The descriptor's own time-out would let a trickle of bytes hold the read for ever.
    sock::setTimeouts(ends[1], 120);
    send(0, "part of a line");
    // The steady clock cannot be set back or forward, so the measured span holds even if the
    // system time changes. Five seconds leaves room for a slow machine and is still far below the
    // 120 set on the descriptor.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(expectSocketError([&] { sock::readLine(ends[1], 100, 0.2); }),
              "read: " + std::string(std::strerror(EAGAIN)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    send(0, " and its end\n");
    // A timed-out read throws away the part it had gathered, so the next one returns a fragment. A
    // caller cannot resume a line after a time-out.
    EXPECT_EQ(sock::readLine(ends[1], 100, 5), " and its end") << "what was read before the time-out is gone";
    send(0, "next\n");
    EXPECT_EQ(sock::readLine(ends[1], 100, 5), "next");
    closeEnd(0);
    EXPECT_EQ(sock::readLine(ends[1], 100, 5), std::nullopt);
}

TEST_F(SocketPair, ReadLineAtEndOfStream) {
    closeEnd(0);
    EXPECT_EQ(sock::readLine(ends[1], 1024), std::nullopt);
}

TEST_F(SocketPair, ReadLineReturnsALastLineWithoutLineFeed) {
    send(0, "tail bytes");
    closeEnd(0);
    // The end of the stream completes the line, so bytes that lack a final line feed are not lost.
    EXPECT_EQ(sock::readLine(ends[1], 1024), "tail bytes");
}

TEST_F(SocketPair, ReadLineLimitIsCheckedOnlyWhileNoLineEndHasArrived) {
    // Eleven characters exceed the limit of ten but pass because their line feed arrives with
    // them. The same eleven without it are refused, so the limit bounds waiting and not the exact
    // length of a line.
    send(0, "01234567890\n");
    EXPECT_EQ(sock::readLine(ends[1], 10), "01234567890");
    send(0, "01234567890");
    EXPECT_EQ(expectSocketError([&] { sock::readLine(ends[1], 10); }), "message too large");
}

TEST_F(SocketPair, ReadLineOfManyChunks) {
    const std::string big(300000, 'x');
    // Writing from a second thread avoids a deadlock: 300000 bytes may not fit in the socket
    // buffers, and a write in this thread would then wait for a read that comes after it.
    std::thread writer([&] { sock::writeLine(ends[0], big); });
    EXPECT_EQ(sock::readLine(ends[1], 1 << 20), big);
    writer.join();
}

TEST_F(SocketPair, WriteLineAppendsOneLineFeed) {
    sock::writeLine(ends[0], "{\"a\":1}");
    char buffer[16] = {};
    // Seven characters and the line feed make eight bytes.
    ASSERT_EQ(::read(ends[1], buffer, sizeof buffer), 8);
    EXPECT_EQ(std::string(buffer, 8), "{\"a\":1}\n");
}

TEST_F(SocketPair, WriteAvailableTakesWhatFitsWithoutWaitingAndReportsAGonePeer) {
    // More than the socket buffers: the write stops where the buffer is full instead of waiting.
    const std::string big(8 << 20, 'x');
    const auto written = sock::writeAvailable(ends[0], big);
    ASSERT_TRUE(written);
    EXPECT_GT(*written, 0U);
    EXPECT_LT(*written, big.size());
    // Has to run beside writeAll(), which waits for room that only this reader creates.
    std::thread reader([&] {
        std::string got;
        char chunk[65536];
        while (got.size() < big.size()) {
            const ssize_t n = ::read(ends[1], chunk, sizeof chunk);
            if (n <= 0) break;
            got.append(chunk, static_cast<std::size_t>(n));
        }
        // Checks the seam between the two writes: a wrong count from writeAvailable() would lose
        // or repeat bytes there.
        EXPECT_EQ(got, big);
    });
    sock::writeAll(ends[0], std::string_view(big).substr(*written));
    reader.join();

    // The reader has emptied the buffer, so all six bytes fit at once.
    EXPECT_EQ(sock::writeAvailable(ends[0], "small\n"), std::optional<std::size_t>(6));
    closeEnd(1);
    // A gone peer gives an empty result here, not the SocketError that writeLine() throws, so
    // callers have to tell it apart from a count.
    EXPECT_FALSE(sock::writeAvailable(ends[0], "after the peer left\n"));
}

TEST_F(SocketPair, WritingToAVanishedPeerFailsWithoutKillingTheProcess) {
    closeEnd(1);
    // SIGPIPE is not ignored in this process: without the no-signal write the test would die.
    EXPECT_EQ(expectSocketError([&] { sock::writeLine(ends[0], "hello"); }), "write: " + std::string(std::strerror(EPIPE)));
}

TEST_F(SocketPair, PeerClosedNeverConsumesAndSeesTheHangUp) {
    EXPECT_FALSE(sock::peerClosed(ends[1]));
    send(0, "waiting\n");
    // Waiting bytes do not count as a hang-up, and the read below shows that looking did not take
    // them.
    EXPECT_FALSE(sock::peerClosed(ends[1]));
    EXPECT_EQ(sock::readLine(ends[1], 100), "waiting");
    closeEnd(0);
    EXPECT_TRUE(sock::peerClosed(ends[1]));
    EXPECT_EQ(sock::readLine(ends[1], 100), std::nullopt);
}

TEST_F(SocketPair, PeerClosedLeavesWaitingBytesForTheNextRead) {
    send(0, "last words\n");
    closeEnd(0);
    // The answer is not checked for a peer that closed with bytes still unread; what matters is
    // that the question leaves them in place.
    sock::peerClosed(ends[1]);
    EXPECT_EQ(sock::readLine(ends[1], 100), "last words");
}

TEST_F(SocketPair, WaitReadable) {
    // A negative or NaN time means no waiting at all, not waiting without end as a negative
    // time-out means to poll(). With a byte present, -1 still reports true below.
    EXPECT_FALSE(sock::waitReadable(ends[1], -1));
    EXPECT_FALSE(sock::waitReadable(ends[1], std::nan("")));
    EXPECT_FALSE(sock::waitReadable(ends[1], 0.05));
    send(0, "x");
    EXPECT_TRUE(sock::waitReadable(ends[1], 5));
    EXPECT_TRUE(sock::waitReadable(ends[1], -1));
    closeEnd(0);
    // The byte sent above has not been read, so this end stays readable after the peer has closed.
    EXPECT_TRUE(sock::waitReadable(ends[1], 5));
}

TEST_F(SocketPair, ReadTimeoutIsAReadFailure) {
    // Here the descriptor's own time-out of one second ends the read, and the error text is the
    // same as when readLine() is given a limit.
    sock::setTimeouts(ends[1], 1);
    const std::string message = expectSocketError([&] { sock::readLine(ends[1], 100); });
    EXPECT_EQ(message, "read: " + std::string(std::strerror(EAGAIN)));
}

TEST_F(SocketPair, PeerOfTheSameUser) {
    EXPECT_TRUE(sock::peerIsSameUser(ends[1]));
    // A bad descriptor counts as not the same user, so a check that cannot be made refuses the
    // peer.
    EXPECT_FALSE(sock::peerIsSameUser(-1));
}

TEST_F(SocketFolder, PathLengthLimitIsCheckedBeforeAnythingIsCreated) {
    const std::string parent = folder + "/sub";
    const std::string prefix = parent + "/";
    // Pads the name so that the whole path has exactly 103 bytes, however long the folder's name
    // is. One more byte must fail.
    const std::string path103 = prefix + std::string(103 - prefix.size(), 's');
    const std::string path104 = path103 + "s";
    ASSERT_EQ(path103.size(), 103U);

    const std::string tooLong = expectSocketError([&] { sock::listen(path104); });
    EXPECT_EQ(tooLong, "socket path is longer than 103 bytes: " + path104);
    // The length check has to come before the folders are made, otherwise a refused listen would
    // leave an empty one behind.
    EXPECT_FALSE(fs::exists(parent));
    EXPECT_EQ(expectSocketError([&] { sock::connect(path104, 1); }), tooLong);

    // 103 bytes are accepted: connecting fails only because nothing listens there.
    const std::string missing = expectSocketError([&] { sock::connect(path103, 1); });
    EXPECT_EQ(missing, "connect(" + path103 + "): " + std::strerror(ENOENT));
    // The same path that could not be reached now works, and listen() makes the absent parent
    // folder itself.
    const int fd = sock::listen(path103);
    EXPECT_GE(fd, 0);
    ::close(fd);
}

TEST_F(SocketFolder, ListenMakesPrivateFoldersAndSocketFile) {
    const std::string path = folder + "/a/b/mcp.sock";
    const int fd = sock::listen(path);
    // Both levels were absent, and each must be private to the user, as must the socket file,
    // since write permission on that file decides who may connect on Linux.
    EXPECT_EQ(permissions(folder + "/a"), 0700U);
    EXPECT_EQ(permissions(folder + "/a/b"), 0700U);
    EXPECT_EQ(permissions(path), 0600U);
    ::close(fd);

    // An existing folder keeps its permissions.
    ASSERT_EQ(::chmod((folder + "/a/b").c_str(), 0750), 0);
    fs::remove(path);
    ::close(sock::listen(path));
    EXPECT_EQ(permissions(folder + "/a/b"), 0750U);
}

TEST_F(SocketFolder, ListenFolderFailureIsTheFileSystemsOwn) {
    const std::string file = folder + "/plain";
    ::close(::creat(file.c_str(), 0600));
    // A plain file stands where a folder is needed. The error from making the folder passes
    // through, so callers of listen() must be ready for std::system_error as well as SocketError.
    EXPECT_THROW(sock::listen(file + "/mcp.sock"), std::system_error);
}

TEST_F(SocketFolder, ListenReplacesAStaleSocketFileButNotALiveListener) {
    const std::string path = folder + "/mcp.sock";
    ::close(sock::listen(path));  // leaves a socket file that nobody serves
    ASSERT_TRUE(fs::exists(path));
    // Closing a listener does not remove its file, so the name is still there and has to be
    // replaced for this to succeed.
    const int live = sock::listen(path);

    EXPECT_EQ(expectSocketError([&] { sock::listen(path); }), "another process is already listening on " + path);

    // The first listener still serves.
    std::thread client([&] {
        const int fd = sock::connect(path, 5);
        sock::writeLine(fd, "still here");
        ::close(fd);
    });
    // The refused listen's probe connection is queued first; skip it.
    std::optional<std::string> line;
    // listen() finds out whether a name is served by connecting to it. That connection closes
    // without sending a line, so reading it gives nothing and the loop goes on to the real client.
    while (!line) {
        const auto accepted = sock::accept(live);
        ASSERT_TRUE(accepted);
        line = sock::readLine(*accepted, 100);
        ::close(*accepted);
    }
    client.join();
    EXPECT_EQ(line, "still here");
    ::close(live);
}

// A folder that everyone may write to, as /tmp, where the short socket names live: what another
// user or a link put under the name is never removed, followed or served on; only this user's
// own stale socket is replaced, and the new one is this user's alone whatever the umask.
TEST_F(SocketFolder, InAFolderOpenToEveryoneOnlyTheUsersOwnStaleSocketIsReplaced) {
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    const std::string path = folder + "/tavlen-mcp.sock";
    const std::string elsewhere = folder + "/elsewhere.txt";
    // Giving a file to another user needs root, so those cases run only then.
    const bool root = ::geteuid() == 0;
    auto staleSocket = [&] { ::close(sock::listen(path)); };
    // Another folder's live bridge, of this user: a link to it must not pass for this one's.
    const std::string other = folder + "/other.sock";
    // Made non-blocking on the next line so that the accept at the end of each case returns empty
    // at once when nobody has connected.
    const int otherListening = sock::listen(other);
    ::fcntl(otherListening, F_SETFL, O_NONBLOCK);
    struct Case {
        const char* what;
        std::function<void()> make;  // what lies under the name before the listen
        bool replaced;
        bool needsRoot = false;
    };
    // The cases for another user change the owner with lchown(), which acts on a link itself and
    // not on its target.
    const std::vector<Case> cases{
        {"nothing", [] {}, true},
        {"this user's stale socket", staleSocket, true},
        {"a file", [&] { ::close(::creat(path.c_str(), 0600)); }, false},
        {"a link to a file of this user", [&] { fs::create_symlink(elsewhere, path); }, false},
        {"a link that leads nowhere", [&] { fs::create_symlink(folder + "/gone.sock", path); }, false},
        {"a link to another live socket of this user", [&] { fs::create_symlink(other, path); }, false},
        {"another user's stale socket", [&] { staleSocket(); (void)!::lchown(path.c_str(), 65534, 65534); }, false, true},
        {"another user's link", [&] { fs::create_symlink(elsewhere, path); (void)!::lchown(path.c_str(), 65534, 65534); },
         false, true},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && !root) continue;  // another user's files need root to make
        // Removes the entry under the name and, if it is a link, leaves the target alone. The
        // target file is then written afresh so that damage in one case cannot hide in the next.
        fs::remove(path);
        {
            std::ofstream out(elsewhere);
            out << "kept";
        }
        ASSERT_EQ(::chmod(elsewhere.c_str(), 0644), 0);
        c.make();
        // Taken with lstat() so that it describes the entry itself. A link replaced by something
        // else would show up as another inode, even if its target looked the same.
        struct stat before {};
        const bool existed = ::lstat(path.c_str(), &before) == 0;
        // With no umask to help, the 0600 expected below has to come from listen() itself. The old
        // value is put back before the checks.
        const mode_t umask = ::umask(0);
        int fd = -1;
        std::string refusal;
        try {
            fd = sock::listen(path);
        } catch (const sock::SocketError& e) {
            refusal = e.description();
        }
        ::umask(umask);
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0) << c.what;
        // Success is judged by the entry now standing at the name: a socket, owned by this user,
        // with mode 0600.
        if (c.replaced) {
            EXPECT_GE(fd, 0) << c.what << ": " << refusal;
            EXPECT_TRUE(S_ISSOCK(after.st_mode)) << c.what;
            EXPECT_EQ(after.st_uid, ::geteuid()) << c.what;
            EXPECT_EQ(after.st_mode & 07777, 0600U) << c.what;
        } else {
            EXPECT_LT(fd, 0) << c.what;
            EXPECT_EQ(refusal, path + " is taken by something that is not a socket of this user") << c.what;
            ASSERT_TRUE(existed) << c.what;
            EXPECT_EQ(after.st_ino, before.st_ino) << c.what << ": the entry stays as it was";
            EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
        }
        if (fd >= 0) ::close(fd);
        std::ifstream in(elsewhere);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept") << c.what;
        EXPECT_EQ(permissions(elsewhere), 0644U) << c.what << ": nothing is changed through a link";
        // Had listen() probed the name by following a link to this live socket, the probe would be
        // waiting in its queue.
        const auto reached = sock::accept(otherListening);
        EXPECT_FALSE(reached) << c.what << ": nothing connects through a link";
        if (reached) ::close(*reached);
    }
    ::close(otherListening);
}

// What the words of both ends say stands at a name: the name itself, never where a link leads.
TEST_F(SocketFolder, OccupantSaysWhatStandsAtTheName) {
    const std::string path = folder + "/name.sock";
    const std::string live = folder + "/live.sock";
    const int listening = sock::listen(live);
    ::fcntl(listening, F_SETFL, O_NONBLOCK);
    using Kind = sock::Occupant::Kind;
    struct Case {
        const char* what;
        std::function<void()> make;
        Kind kind;
        std::string description;
        bool needsRoot = false;
    };
    // The long link target is cut in the middle: of 300 characters the first 79 and the last 78
    // are shown around an ellipsis, so a message stays short. Nothing at the name and the user's
    // own socket give an empty description, as neither stands in the way of listening.
    const std::vector<Case> cases{
        {"nothing", [] {}, Kind::nothing, ""},
        {"this user's stale socket", [&] { ::close(sock::listen(path)); }, Kind::ownSocket, ""},
        {"a file", [&] { ::close(::creat(path.c_str(), 0600)); }, Kind::other, "a file"},
        {"a folder", [&] { fs::create_directory(path); }, Kind::other, "a folder"},
        {"a named pipe", [&] { ::mkfifo(path.c_str(), 0600); }, Kind::other, "a named pipe"},
        {"a link to a live socket", [&] { fs::create_symlink(live, path); }, Kind::link, "a link to " + live},
        {"a dangling link", [&] { fs::create_symlink(folder + "/gone", path); }, Kind::link,
         "a link to " + folder + "/gone that leads nowhere"},
        {"a link to a long name", [&] { fs::create_symlink(std::string(300, 'x'), path); }, Kind::link,
         "a link to " + std::string(79, 'x') + "\u2026" + std::string(78, 'x') + " that leads nowhere"},
        {"another user's socket", [&] { ::close(sock::listen(path)); (void)!::lchown(path.c_str(), 65534, 65534); },
         Kind::foreignSocket, "a socket of another user", true},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && ::geteuid() != 0) {
            std::cout << "skipped " << c.what << ": only root can give a file to another user\n";
            continue;
        }
        // Clears whatever the case before left, including a folder. Links are removed without
        // touching what they point to, so the live socket survives.
        fs::remove_all(path);
        c.make();
        const sock::Occupant found = sock::occupantOf(path);
        EXPECT_EQ(found.kind, c.kind) << c.what;
        EXPECT_EQ(found.description, c.description) << c.what;
    }
    // The listener was set to non-blocking, so this returns at once. A queued connection would
    // mean that a link had been followed and tried.
    EXPECT_FALSE(sock::accept(listening)) << "looking at a name connects to nothing";
    ::close(listening);
}

TEST_F(SocketFolder, OneExchangeBetweenBothEnds) {
    const std::string path = folder + "/mcp.sock";
    // Listening starts before the helper thread, so its connect cannot come too early and find no
    // socket.
    const int listening = sock::listen(path);
    // Written by the helper and read here only after join(), so it needs no lock.
    std::string answer;
    std::thread helper([&] {
        const int fd = sock::connect(path, 5);
        sock::setTimeouts(fd, 5);
        sock::writeLine(fd, R"({"id":"1"})");
        if (sock::waitReadable(fd, 5)) answer = sock::readLine(fd, 1 << 20).value_or("");
        ::close(fd);
    });
    const auto connection = sock::accept(listening);
    ASSERT_TRUE(connection);
    EXPECT_TRUE(sock::peerIsSameUser(*connection));
    sock::setTimeouts(*connection, 5);
    EXPECT_EQ(sock::readLine(*connection, 1 << 20), R"({"id":"1"})");
    // The helper is still waiting for its answer at this point, so its end must be seen as open.
    EXPECT_FALSE(sock::peerClosed(*connection));
    sock::writeLine(*connection, R"({"id":"1","result":{}})");
    ::close(*connection);
    helper.join();
    EXPECT_EQ(answer, R"({"id":"1","result":{}})");
    // A bad descriptor gives an empty result instead of an exception.
    EXPECT_FALSE(sock::accept(-1));
    ::close(listening);
}

namespace {

// A listener that never accepts, with room for one queued connection and that one taken.
struct FullQueueListener {
    int fd = -1;
    int queued = -1;
    // Uses the raw calls so that the backlog can be set to 0. The address starts zeroed, which
    // supplies the closing NUL after the copied path; the path has to be shorter than sun_path.
    explicit FullQueueListener(const std::string& path) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.data(), path.size());
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(fd, 0), 0);
        // Takes the one place that Linux grants with a backlog of 0 and holds it until the
        // destructor runs, so any later connect has to wait.
        queued = sock::connect(path, 5);
    }
    ~FullQueueListener() {
        ::close(queued);
        ::close(fd);
    }
};

}  // namespace

TEST_F(SocketFolder, ConnectToAListenerThatNeverAcceptsGivesUpInTime) {
    const std::string path = folder + "/mcp.sock";
    FullQueueListener listener(path);
    // The time-out has its own exception type, so a caller can tell a busy listener from an absent
    // one.
    EXPECT_THROW(sock::connect(path, 0.2), sock::ConnectTimeout);
    // Such a listener is live: nobody may take its path over.
    EXPECT_EQ(expectSocketError([&] { sock::listen(path); }), "another process is already listening on " + path);
}

TEST_F(SocketFolder, AWriteThatThePeerNeverReadsTimesOut) {
    const std::string path = folder + "/mcp.sock";
    const int listening = sock::listen(path);
    // Succeeds although nobody accepts, because the connection just waits in the listener's queue.
    // The test sets no time-out of its own, and the write below must still end with EAGAIN instead
    // of blocking for ever.
    const int fd = sock::connect(path, 0.2);
    // Far more than the socket buffers hold, to a peer that never accepts or reads.
    EXPECT_EQ(expectSocketError([&] { sock::writeLine(fd, std::string(8 << 20, 'x')); }),
              "write: " + std::string(std::strerror(EAGAIN)));
    ::close(fd);
    ::close(listening);
}
