/*
 * Runs each queued job on an idle or new thread, and separately counts running calls so that their
 * end can be awaited. Workers stay in work() between jobs until the destructor sets stopping_,
 * wakes them and joins them.
 */
#include "mcp-helper/CallQueue.h"
#include "platform/system/ThreadName.h"

#include <pthread.h>

namespace orvikmcp {

void CallGroup::enter() {
    std::lock_guard guard(lock_);
    ++running_;
}

void CallGroup::leave() {
    std::lock_guard guard(lock_);
    if (running_ > 0) --running_;
    if (running_ == 0) emptied_.notify_all();
}

bool CallGroup::waitEmpty(std::chrono::steady_clock::duration limit) {
    std::unique_lock guard(lock_);
    return emptied_.wait_for(guard, limit, [&] { return running_ == 0; });
}

CallQueue::CallQueue(std::string label) : label_(std::move(label)) {}

CallQueue::~CallQueue() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void CallQueue::async(std::function<void()> job) {
    std::lock_guard guard(lock_);
    // A woken worker counts as idle until it takes the lock, so waiting jobs are counted too: one
    // idle worker and two jobs start a new thread.
    jobs_.push_back(std::move(job));
    // One job per idle worker; otherwise a new worker, so that no call waits for another.
    if (idle_ >= jobs_.size()) {
        wake_.notify_one();
        return;
    }
    workers_.emplace_back([this] { work(); });
}

void CallQueue::work() {
    platform::nameCurrentThread(label_);
    std::unique_lock guard(lock_);
    for (;;) {
        ++idle_;
        wake_.wait(guard, [&] { return stopping_ || !jobs_.empty(); });
        --idle_;
        // Jobs still queued at the stop are run first.
        if (jobs_.empty()) return;  // stopping
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        guard.unlock();
        job();
        guard.lock();
    }
}

}  // namespace orvikmcp
