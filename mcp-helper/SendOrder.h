#pragma once
// The order in which the helper hands tool calls to the application: each call is connected and
// written only once every call read before it has been written (or has waited its bound), so
// that the application takes calls sent together in the order the client sent them, although
// each travels on a connection of its own.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace orvikmcp {

class SendOrder {
public:
    // How long a call waits for the ones before it: a call stuck before its write (an
    // application being launched) holds the others back no longer than this.
    static constexpr auto longestWait = std::chrono::seconds(5);

    // Taken on the reading thread, in the order the calls were read.
    std::uint64_t take();
    // Waits until every earlier ticket is done, or `limit` passed.
    void waitTurn(std::uint64_t ticket, std::chrono::steady_clock::duration limit = longestWait);
    // The call is written (or will never be): later calls may go. Idempotent.
    void done(std::uint64_t ticket);

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t next_ = 0;
    std::uint64_t doneBelow_ = 0;        // every ticket under it is done
    std::set<std::uint64_t> doneAhead_;  // done tickets at or past doneBelow_
};

}  // namespace orvikmcp
