#pragma once
// A serial queue with one worker thread of its own: every sample callback of a session runs
// there, one at a time, in the order queued.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform::capture {

class SampleQueue {
public:
    explicit SampleQueue(std::string label);
    ~SampleQueue();  // runs what is queued, then joins the worker
    SampleQueue(const SampleQueue&) = delete;
    SampleQueue& operator=(const SampleQueue&) = delete;

    const std::string& label() const { return label_; }
    void async(std::function<void()> task);
    // Queues `task` and waits until it has run: everything queued before it has run too.
    void sync(const std::function<void()>& task);
    // True on the queue's own worker (a sync from there would wait for itself).
    bool isCurrent() const;

private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace platform::capture
