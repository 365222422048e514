/*
 * Worker threads sleep until start() raises the generation number, then each pumps its own fixed
 * share of the feeders and counts itself off in pending_. The frame, the generation and the counts
 * change under lock_, while the pumping runs outside it. A new pass waits for the previous one, so
 * a feeder is never pumped by two workers at once.
 */
#include "platform/audio/OfflinePumpPool.h"

#include <pthread.h>

#include <algorithm>

namespace platform::audio {

OfflinePumpPool::OfflinePumpPool(std::vector<std::shared_ptr<AudioTrackFeeder>> feeders) : feeders_(std::move(feeders)) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // A single feeder gains nothing from a thread, so it is pumped on the caller's thread inside
    // start().
    const std::size_t workers = feeders_.size() > 1 ? std::min(feeders_.size(), cores) : 0;
    for (std::size_t w = 0; w < workers; ++w)
        threads_.emplace_back([this, w] {
            pthread_setname_np(pthread_self(), "AudioMixdown");
            work(w);
        });
}

OfflinePumpPool::~OfflinePumpPool() {
    wait();
    {
        std::lock_guard guard(lock_);
        // Set under the lock so that a worker between its check and its sleep cannot miss the
        // notification.
        quit_ = true;
    }
    start_.notify_all();
    for (auto& t : threads_) t.join();
}

void OfflinePumpPool::pump(std::int64_t frame) {
    start(frame);
    wait();
}

void OfflinePumpPool::start(std::int64_t frame) {
    if (threads_.empty()) {
        for (const auto& f : feeders_) f->pump(frame);
        return;
    }
    std::unique_lock guard(lock_);
    done_.wait(guard, [this] { return pending_ == 0; });  // one pass at a time
    frame_ = frame;
    pending_ = threads_.size();
    ++generation_;
    start_.notify_all();
}

void OfflinePumpPool::wait() {
    std::unique_lock guard(lock_);
    done_.wait(guard, [this] { return pending_ == 0; });
}

void OfflinePumpPool::work(std::size_t worker) {
    std::uint64_t seen = 0;
    for (;;) {
        std::int64_t frame = 0;
        {
            std::unique_lock guard(lock_);
            // The generation tells a new pass from a spurious wakeup and from the pass this worker
            // has just finished.
            start_.wait(guard, [&] { return quit_ || generation_ != seen; });
            if (quit_) return;
            seen = generation_;
            frame = frame_;
        }
        // Five feeders on two workers split into 0, 2, 4 and 1, 3. The stride is stable because no
        // pass starts before the constructor has made every thread.
        for (std::size_t i = worker; i < feeders_.size(); i += threads_.size()) feeders_[i]->pump(frame);
        {
            std::lock_guard guard(lock_);
            --pending_;
        }
        done_.notify_one();
    }
}

}  // namespace platform::audio
