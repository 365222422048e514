/*
 * Runs closures one after another on a worker thread that the constructor starts. Tasks are
 * appended under the mutex, and the worker takes them out one by one and runs each with the mutex
 * released, so a task may itself queue more.
 */
#include "platform/capture/SampleQueue.h"

#include "platform/capture/CaptureSample.h"
#include "platform/system/ThreadName.h"

#include <ctime>
#include <future>

namespace platform::capture {

int64_t hostTimeNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

SampleQueue::SampleQueue(std::string label) : label_(std::move(label)) {
    worker_ = std::thread([this] { run(); });
}

SampleQueue::~SampleQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void SampleQueue::async(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SampleQueue::sync(const std::function<void()>& task) {
    // On the worker the task runs inline, ahead of whatever is still queued.
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    auto ran = done.get_future();
    async([&] {
        task();
        done.set_value();
    });
    ran.wait();
}

bool SampleQueue::isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }

void SampleQueue::run() {
    platform::nameCurrentThread(label_);
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // With nothing queued the wait ends only once stopping_ is set, so the worker leaves
            // after the last task.
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace platform::capture
