/*
 * Hands out rising tickets and moves a low-water mark over the finished ones, which wakes the
 * waiters to check their turn.
 */
#include "mcp-helper/SendOrder.h"

namespace orvikmcp {

std::uint64_t SendOrder::take() {
    std::lock_guard guard(lock_);
    return next_++;
}

void SendOrder::waitTurn(std::uint64_t ticket, std::chrono::steady_clock::duration limit) {
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, limit, [&] { return doneBelow_ >= ticket; });
}

void SendOrder::done(std::uint64_t ticket) {
    {
        std::lock_guard guard(lock_);
        if (ticket < doneBelow_) return;
        doneAhead_.insert(ticket);
        // With 1 and 2 already in the set, finishing 0 moves doneBelow_ to 3.
        while (!doneAhead_.empty() && *doneAhead_.begin() == doneBelow_) {
            doneAhead_.erase(doneAhead_.begin());
            ++doneBelow_;
        }
    }
    changed_.notify_all();
}

}  // namespace orvikmcp
