#pragma once
// One answer line of the bridge on its way to the helper, with what of it is written so far.
// A line that carries the last large answer again is its own short head and tail around that
// answer's kept text, which is sent from where it is kept: no block of the line's size is made,
// filled and copied for each call.
#include <cstddef>
#include <memory>
#include <string>

namespace tavlen {

class AIBridgeLine {
public:
    AIBridgeLine() = default;
    // The whole line, its line feed included.
    explicit AIBridgeLine(std::string whole) : head_(std::move(whole)) {}
    AIBridgeLine(std::string head, std::shared_ptr<const std::string> middle, std::string tail)
        : head_(std::move(head)), middle_(std::move(middle)), tail_(std::move(tail)) {}

    // Bytes not written yet.
    std::size_t remaining() const noexcept;
    bool done() const noexcept { return remaining() == 0; }
    // What is not written yet, in one piece (for checks; a writer never needs it).
    std::string text() const;

    // Writes what the socket takes now without waiting; false when the socket failed (the peer
    // has gone), and the line is then given up.
    bool writeAvailable(int fd) noexcept;
    // Writes the rest, waiting as the descriptor's send time-out allows. Throws
    // MCPUnixSocket::SocketError.
    void writeAll(int fd);

private:
    std::string head_;
    std::shared_ptr<const std::string> middle_;
    std::string tail_;
    std::size_t written_ = 0;

    std::size_t size() const noexcept;
    // -1 when the socket failed, else the bytes written (0 when it takes nothing now).
    long long sendSome(int fd, bool wait) noexcept;
};

}  // namespace tavlen
