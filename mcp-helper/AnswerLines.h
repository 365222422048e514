#pragma once
// The answer line of one call's connection, received straight into a buffer that the thread
// keeps for its next call: nothing is peeked at or copied out of a chunk first, and a large
// answer needs no growing and faulting in again once one has been read.

#include "mcp-kit/MCPUnixSocket.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvikmcp {

class AnswerLines {
public:
    AnswerLines();
    ~AnswerLines();
    AnswerLines(const AnswerLines&) = delete;
    AnswerLines& operator=(const AnswerLines&) = delete;

    // Receives what has arrived without waiting. complete: line() is the next line, without its
    // line feed (or the last bytes of the stream); partial: nothing more has arrived yet; ended:
    // the stream ended with nothing gathered. Throws mcpkit::MCPUnixSocket::SocketError, "message
    // too large" when more than maxBytes arrive without a line feed.
    mcpkit::MCPUnixSocket::LineProgress readAvailable(int fd, std::size_t maxBytes);
    // The line that readAvailable completed; valid until the next call of either.
    std::string_view line() const noexcept;

    // The buffer a thread keeps between calls is let go when larger than this.
    static constexpr std::size_t keptBytes = std::size_t{4} << 20;

private:
    std::string block_;       // received bytes; its size is its capacity, reused whole
    std::size_t end_ = 0;     // bytes received
    std::optional<std::size_t> lineEnd_;  // of the completed line
    bool ended_ = false;
};

}  // namespace orvikmcp
