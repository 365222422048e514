#include "Tavlen/media/read/MediaRead.h"
#include "platform/media/ParallelRows.h"
#include "platform/system/ThreadName.h"
#include "platform/system/ThreadPriority.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace tavlen {

OperationQueue::OperationQueue(std::string name, int maxConcurrent, Priority priority)
    : name_(std::move(name)), maxConcurrent_(maxConcurrent < 1 ? 1 : maxConcurrent), priority_(priority) {}

OperationQueue::~OperationQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) {
        if (t.joinable()) t.join();
    }
}

void OperationQueue::drain() {
    // An operation may queue another as it ends: go on until no thread is left.
    for (;;) {
        std::deque<std::function<void()>> dropped;
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(mutex_);
            dropped.swap(pending_);
            if (workers_.empty()) {
                stopping_ = false;
                break;
            }
            stopping_ = true;
            workers.swap(workers_);
        }
        wake_.notify_all();
        dropped.clear();  // what they hold goes before the wait, outside the lock
        for (auto& t : workers) {
            if (t.joinable()) t.join();
        }
    }
}

void OperationQueue::add(std::function<void()> operation) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(operation));
        // Threads start lazily, one per waiting operation, up to the limit.
        if (static_cast<int>(workers_.size()) < maxConcurrent_ && pending_.size() > 0) {
            workers_.emplace_back([this] { work(); });
        }
    }
    wake_.notify_one();
}

void OperationQueue::work() {
    // The full name stays in name(). A thread's name holds 15 bytes: without the common
    // "Tavlen." the read queues' threads keep names a profile tells apart ("MediaRead.overv").
    const std::string prefix = "Tavlen.";
    platform::nameCurrentThread(name_.rfind(prefix, 0) == 0 ? name_.substr(prefix.size()) : name_);
    // Before any operation runs, so the decoder threads an operation opens start yielding too.
    if (priority_ == Priority::yielding) platform::yieldCurrentThreadToOthers();
    for (;;) {
        std::function<void()> op;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            if (pending_.empty()) return;
            op = std::move(pending_.front());
            pending_.pop_front();
        }
        // An exception that left a worker would end the process: one bad file must not take
        // every open project with it. Operations hand their own failures back; this is the
        // last stop for one that did not.
        try {
            op();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: an operation failed: %s\n", name_.c_str(), e.what());
        } catch (...) {
            std::fprintf(stderr, "%s: an operation failed\n", name_.c_str());
        }
    }
}

namespace MediaRead {
// Leaked on purpose: work may still be queued while static destructors run at exit.
// The background reads of an import (waveform overviews, proxies, shot scans) yield the CPU;
// the export's reads, and the detail, analysis and voice work a person or an assistant call
// waits on (the waveform of a zoomed-in stretch, a key frame scan an inspection asks for), do not.
constexpr auto yielding = OperationQueue::Priority::yielding;
OperationQueue& overview() { static auto* q = new OperationQueue("Tavlen.MediaRead.overview", 2, yielding); return *q; }
OperationQueue& detail() { static auto* q = new OperationQueue("Tavlen.MediaRead.detail", 2); return *q; }
OperationQueue& exportQueue() { static auto* q = new OperationQueue("Tavlen.MediaRead.export", 1); return *q; }
OperationQueue& analysis() { static auto* q = new OperationQueue("Tavlen.MediaRead.analysis", 2); return *q; }
OperationQueue& shots() { static auto* q = new OperationQueue("Tavlen.MediaRead.shots", 1, yielding); return *q; }
OperationQueue& voice() { static auto* q = new OperationQueue("Tavlen.MediaRead.voice", 1); return *q; }
OperationQueue& voiceFiles() { static auto* q = new OperationQueue("Tavlen.MediaRead.voiceFiles", 1); return *q; }
OperationQueue& voiceEncoding() {
    static auto* q = new OperationQueue("Tavlen.MediaRead.voiceEncoding", std::clamp(platform::media::usableCores(), 1, 4));
    return *q;
}
OperationQueue& proxy() { static auto* q = new OperationQueue("Tavlen.MediaRead.proxy", 1, yielding); return *q; }
}  // namespace MediaRead

}  // namespace tavlen
