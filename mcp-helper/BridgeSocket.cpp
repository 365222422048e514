/*
 * Opens the connection to the application after checking who holds the socket's name. connectToApp
 * first looks at what stands at the path, then connects, then checks the user of the process at
 * the other end; each refusal becomes an exception whose text can be shown as it is. Nothing is
 * written to the socket here.
 */
#include "mcp-helper/BridgeSocket.h"

#include "platform/text/Elided.h"

#include <unistd.h>

namespace orvikmcp {

namespace Socket = mcpkit::MCPUnixSocket;

ForeignPeerError::ForeignPeerError() : std::runtime_error(std::string(foreignPeerMessage)) {}

TakenNameError::TakenNameError(const std::string& path, const std::string& occupant)
    : std::runtime_error("Orvik cannot be reached: the name of its socket, " + platform::text::shownText(path, 200) +
                         ", is taken by " + occupant +
                         ", so nothing was sent. Ask the user to remove that entry; Orvik starts listening there "
                         "within a few seconds once the name is free (ask them to open Orvik if it is not "
                         "running).") {}

int connectToApp(const std::string& path, double seconds) {
    const Socket::Occupant occupant = Socket::occupantOf(path);
    switch (occupant.kind) {
        case Socket::Occupant::Kind::nothing:
        // An absent name goes on to the connect below, whose SocketError tells the caller that
        // nothing listens.
        case Socket::Occupant::Kind::ownSocket: break;
        case Socket::Occupant::Kind::link: throw TakenNameError(path, occupant.description + ", which is not followed");
        case Socket::Occupant::Kind::other: throw TakenNameError(path, occupant.description);
        case Socket::Occupant::Kind::foreignSocket: {
            // Whether someone serves it only changes the words: nothing is sent either way.
            int probe = -1;
            try {
                probe = Socket::connect(path, seconds);
            } catch (const Socket::ConnectTimeout&) {
                // A time-out means that something listens without accepting, so the socket counts
                // as served.
                throw ForeignPeerError();
            } catch (const Socket::SocketError&) {
                throw TakenNameError(path, occupant.description + " that nothing listens on");
            }
            ::close(probe);
            throw ForeignPeerError();
        }
    }
    const int fd = Socket::connect(path, seconds);
    // The check above concerned the entry at the path; this one concerns the process that
    // answered, which may differ if the name changed hands in between.
    if (!Socket::peerIsSameUser(fd)) {
        ::close(fd);
        throw ForeignPeerError();
    }
    return fd;
}

ScopedSocket::~ScopedSocket() {
    // A negative descriptor stands for no socket and is left alone.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace orvikmcp
