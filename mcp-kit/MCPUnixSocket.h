#pragma once
// Blocking operations on unix-domain stream sockets, shared by both ends of the AI bridge.
// Descriptors returned here belong to the caller; a failing operation closes what it opened.
// Writes never raise SIGPIPE: a vanished peer is a "write: " failure.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mcpkit::MCPUnixSocket {

inline constexpr std::size_t maximumPathBytes = 103;

class SocketError : public std::runtime_error {
public:
    explicit SocketError(const std::string& description) : std::runtime_error(description) {}
    std::string description() const { return what(); }
};

// A connect that found the listener's queue full for the whole wait: someone listens but
// does not accept.
class ConnectTimeout : public SocketError {
public:
    using SocketError::SocketError;
};

// Connects within `seconds` (a listener whose queue stays full fails with ConnectTimeout
// instead of holding the caller) and gives the descriptor a send time-out of the same
// length, so a peer that stops reading cannot hold a write either. Throws SocketError.
int connect(const std::string& path, double seconds);

// What stands at a socket name. Only this user's own socket may be connected to or replaced: a
// link is never followed (it may lead to another folder's Orvik), and what another user or a
// plain file holds under the name is someone else's.
struct Occupant {
    enum class Kind { nothing, ownSocket, foreignSocket, link, other };
    Kind kind = Kind::nothing;
    // For the words that say what holds the name: "a file", "a folder", "a link to …" (its
    // target elided), "a socket of another user"; empty for nothing and for the user's own socket.
    std::string description;
};
// The name itself is looked at, not what a link leads to. A name that cannot be looked at
// (a folder on the way that is missing or closed) counts as nothing: connecting then fails.
Occupant occupantOf(const std::string& path);

// Creates the parent folders (0700), refuses a path that another process serves or that holds
// anything but this user's own stale socket file, replaces that file and listens with
// permissions 0600 (never wider, not even for a moment). Throws SocketError, or
// std::system_error when a folder cannot be made.
int listen(const std::string& path);

// A connected descriptor, or absent when accepting failed.
std::optional<int> accept(int listening) noexcept;

// Whether the peer's effective user id is this process's real user id (SO_PEERCRED).
bool peerIsSameUser(int fd) noexcept;

void setTimeouts(int fd, int seconds) noexcept;

// False only when the wait timed out; negative and NaN waits do not wait.
bool waitReadable(int fd, double seconds) noexcept;

// True when the peer has hung up; never blocks and consumes nothing.
bool peerClosed(int fd) noexcept;

// Writes the bytes and one line feed. Throws SocketError.
void writeLine(int fd, std::string_view bytes);

// Writes the bytes as they are. Throws SocketError.
void writeAll(int fd, std::string_view bytes);

// Writes what the socket takes now without waiting: the number of bytes written, or nothing
// when the socket failed (the peer has gone).
std::optional<std::size_t> writeAvailable(int fd, std::string_view bytes) noexcept;

// One line without its line feed; absent at a clean end of stream; throws SocketError,
// "message too large" past maxBytes. Only the line and its line feed are taken from the socket:
// bytes after it stay there for the next call.
std::optional<std::string> readLine(int fd, std::size_t maxBytes);

// The same, but the whole line must arrive within `seconds` (a peer that sends part of a line
// and stalls fails with the read time-out), whatever time-outs the descriptor has.
std::optional<std::string> readLine(int fd, std::size_t maxBytes, double seconds);

// One step of readLine that never waits, for callers that wait themselves (and probe meanwhile).
// `gathered` carries the part of a line read so far between steps.
enum class LineProgress {
    complete,  // `gathered` holds the line (without its line feed, or the last line of the stream)
    partial,   // nothing more has arrived yet
    ended,     // the stream ended with nothing gathered
};
LineProgress readAvailable(int fd, std::string& gathered, std::size_t maxBytes);

}  // namespace mcpkit::MCPUnixSocket
