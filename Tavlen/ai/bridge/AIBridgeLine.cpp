#include "Tavlen/ai/bridge/AIBridgeLine.h"

#include "mcp-kit/MCPUnixSocket.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace tavlen {

namespace MCPUnixSocket = mcpkit::MCPUnixSocket;

std::size_t AIBridgeLine::size() const noexcept {
    return head_.size() + (middle_ ? middle_->size() : 0) + tail_.size();
}

std::size_t AIBridgeLine::remaining() const noexcept { return size() - written_; }

std::string AIBridgeLine::text() const {
    std::string whole = head_;
    if (middle_) whole += *middle_;
    whole += tail_;
    return whole.substr(written_);
}

long long AIBridgeLine::sendSome(int fd, bool wait) noexcept {
    // The pieces not written yet, the first one from where the last write stopped.
    iovec pieces[3];
    int count = 0;
    std::size_t skip = written_;
    for (const std::string_view piece :
         {std::string_view(head_), middle_ ? std::string_view(*middle_) : std::string_view(), std::string_view(tail_)}) {
        if (skip >= piece.size()) {
            skip -= piece.size();
            continue;
        }
        pieces[count++] = {const_cast<char*>(piece.data() + skip), piece.size() - skip};
        skip = 0;
    }
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = static_cast<decltype(message.msg_iovlen)>(count);
    for (;;) {
        const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
        if (n >= 0) {
            written_ += static_cast<std::size_t>(n);
            return n;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

bool AIBridgeLine::writeAvailable(int fd) noexcept {
    while (!done()) {
        const long long n = sendSome(fd, false);
        if (n < 0) {
            written_ = size();
            return false;
        }
        if (n == 0) break;
    }
    return true;
}

void AIBridgeLine::writeAll(int fd) {
    while (!done()) {
        const long long n = sendSome(fd, true);
        if (n > 0) continue;
        // A blocking send that takes nothing ran out its time-out with the peer not reading: that
        // is the system's would-block error, reported in the system's words like any other.
        throw MCPUnixSocket::SocketError(std::string("write: ") + std::strerror(n == 0 ? EAGAIN : errno));
    }
}

}  // namespace tavlen
