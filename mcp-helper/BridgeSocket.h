#pragma once
// Connecting to the application's socket, refusing a listener that runs as another user:
// nothing is sent to such a peer and nothing it says is believed. Only a socket of this user
// is connected to: a link at the name is not followed (it may lead to another folder's Orvik),
// and a name taken by anything else is told in words, with no launch that could not help.

#include "mcp-kit/MCPUnixSocket.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace orvikmcp {

class ForeignPeerError : public std::runtime_error {
public:
    ForeignPeerError();
};

inline constexpr std::string_view foreignPeerMessage =
    "Orvik is not running as this user: a process of another user holds its socket, so nothing was sent. Ask "
    "the user to quit that process and open Orvik.";

// Something other than a socket of this user stands at the socket's name: the message says what
// and what to do.
class TakenNameError : public std::runtime_error {
public:
    TakenNameError(const std::string& path, const std::string& occupant);
};

// Connects within `seconds`; the descriptor gets a send time-out of that length. Throws
// mcpkit::MCPUnixSocket::SocketError when nothing listens (ConnectTimeout when a listener
// never accepts), ForeignPeerError for another user's listener, TakenNameError for a link, a
// file or another user's socket that nothing serves.
int connectToApp(const std::string& path, double seconds);

// Closes the descriptor when it goes out of scope.
class ScopedSocket {
public:
    explicit ScopedSocket(int fd) noexcept : fd_(fd) {}
    ScopedSocket(const ScopedSocket&) = delete;
    ScopedSocket& operator=(const ScopedSocket&) = delete;
    ~ScopedSocket();
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

}  // namespace orvikmcp
