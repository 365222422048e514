#include "mcp-helper/AnswerLines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/socket.h>

namespace orvikmcp {

namespace Socket = mcpkit::MCPUnixSocket;
using Socket::LineProgress;

namespace {

// Room made for each receive: an answer comes in pieces of about this size or larger.
constexpr std::size_t leastRoom = 65536;

std::string& threadBlock() {
    thread_local std::string block;
    return block;
}

}  // namespace

AnswerLines::AnswerLines() : block_(std::move(threadBlock())) {}

AnswerLines::~AnswerLines() {
    if (block_.size() <= keptBytes) threadBlock() = std::move(block_);
}

std::string_view AnswerLines::line() const noexcept {
    if (!lineEnd_) return {};
    return std::string_view(block_).substr(0, *lineEnd_);
}

LineProgress AnswerLines::readAvailable(int fd, std::size_t maxBytes) {
    if (lineEnd_) return LineProgress::complete;
    for (;;) {
        if (ended_) {
            if (end_ == 0) return LineProgress::ended;
            lineEnd_ = end_;  // the last line of the stream, without a line feed
            return LineProgress::complete;
        }
        if (block_.size() - end_ < leastRoom) block_.resize(std::max(2 * block_.size(), end_ + leastRoom));
        // Never more than one byte past the limit of the line being gathered.
        const std::size_t want = std::min(block_.size() - end_, maxBytes + 1 - end_);
        const ssize_t n = ::recv(fd, block_.data() + end_, want, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return LineProgress::partial;
            throw Socket::SocketError(std::string("read: ") + std::strerror(errno));
        }
        if (n == 0) {
            ended_ = true;
            continue;
        }
        const auto count = static_cast<std::size_t>(n);
        const void* feed = std::memchr(block_.data() + end_, '\n', count);
        end_ += count;
        if (feed != nullptr) {
            lineEnd_ = static_cast<std::size_t>(static_cast<const char*>(feed) - block_.data());
            return LineProgress::complete;
        }
        if (end_ > maxBytes) throw Socket::SocketError("message too large");
    }
}

}  // namespace orvikmcp
