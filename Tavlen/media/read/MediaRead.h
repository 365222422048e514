// Media reads: the bounded read queues, the way back to the main thread, the asset cache and cancellation.
#pragma once
// The shared operation queues that bound how many blocking media reads of each kind run at
// once, and run(queue, work) to hand a blocking read to one of them.
#include "Tavlen/media/read/MainThread.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace tavlen {

// A named queue running at most `maxConcurrent` operations at a time on its own threads,
// created on first use and kept for the life of the process. An operation that throws is
// reported on standard error and the queue goes on; it never ends the process.
// A `yielding` queue's threads, and the threads its operations start, give the CPU to every
// other thread: for background reads nobody waits on while playback or an export runs.
class OperationQueue {
public:
    enum class Priority { normal, yielding };
    OperationQueue(std::string name, int maxConcurrent, Priority priority = Priority::normal);
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    const std::string& name() const { return name_; }
    int maxConcurrent() const { return maxConcurrent_; }
    Priority priority() const { return priority_; }
    void add(std::function<void()> operation);
    // Drops the operations not begun and waits for the running ones, so that none of the
    // queue's threads is left; a later add() starts threads again. For quitting: the
    // application object and the statics an operation uses must outlive its threads.
    void drain();

private:
    void work();

    std::string name_;
    int maxConcurrent_;
    Priority priority_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> pending_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

namespace MediaRead {
OperationQueue& overview();
OperationQueue& detail();
OperationQueue& exportQueue();  // "export" is a C++ keyword
OperationQueue& analysis();
OperationQueue& shots();
OperationQueue& voice();
OperationQueue& voiceFiles();     // a spoken line's file, written in line order
OperationQueue& voiceEncoding();  // spoken lines levelled and encoded in memory, one a core (at most four)
OperationQueue& proxy();
}  // namespace MediaRead

// Adds the blocking `work` to `queue` as one operation; the future carries its result (or
// its exception). The waiting caller blocks only its own thread.
template <typename F>
auto run(OperationQueue& queue, F work) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
    std::future<R> result = task->get_future();
    queue.add([task] { (*task)(); });
    return result;
}

// Adds the blocking `work` to `queue` as one operation and hands its result to `done` on the
// main thread afterwards, so the main thread never waits for it. `done` is always called,
// once, after `work` has returned; a caller that may be gone by then guards itself.
template <typename F, typename Done>
void runThen(OperationQueue& queue, F work, Done done) {
    using R = std::invoke_result_t<F>;
    queue.add([work = std::move(work), done = std::move(done)]() mutable {
        if constexpr (std::is_void_v<R>) {
            work();
            MainThread::post([done = std::move(done)]() mutable { done(); });
        } else {
            auto result = std::make_shared<R>(work());
            MainThread::post([done = std::move(done), result]() mutable { done(std::move(*result)); });
        }
    });
}

}  // namespace tavlen
