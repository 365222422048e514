#include "mcp-helper/BridgeSocket.h"

#include <unistd.h>

namespace orvikmcp {

ForeignPeerError::ForeignPeerError() : std::runtime_error(std::string(foreignPeerMessage)) {}

int connectToApp(const std::string& path, double seconds) {
    const int fd = mcpkit::MCPUnixSocket::connect(path, seconds);
    if (!mcpkit::MCPUnixSocket::peerIsSameUser(fd)) {
        ::close(fd);
        throw ForeignPeerError();
    }
    return fd;
}

ScopedSocket::~ScopedSocket() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace orvikmcp
