#pragma once
// The helper's concurrent work queue: every queued job runs at once on a worker of its own
// (idle workers are reused), and a counter of the calls still running that the end of input
// waits on.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvikmcp {

class CallGroup {
public:
    void enter();
    void leave();
    // True when the group emptied within the time.
    bool waitEmpty(std::chrono::steady_clock::duration limit);

private:
    std::mutex lock_;
    std::condition_variable emptied_;
    std::size_t running_ = 0;
};

class CallQueue {
public:
    explicit CallQueue(std::string label);
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;
    // Joins the workers; only call when no job is still running.
    ~CallQueue();

    void async(std::function<void()> job);

private:
    void work();

    const std::string label_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> workers_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace orvikmcp
