#pragma once
// A publication cell: a non-real-time thread hands an immutable object to the real-time thread,
// which reads it with one load and never locks. The publisher keeps replaced values alive, so a
// reader that uses a loaded object within one render call never sees it freed: the last 8, or,
// in a cell that knows how many render calls have ended, each until a call that began after it
// was replaced has ended (a cell of decoders and rings must not keep eight generations of them).
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace platform::audio {

// How many render calls have ended; the render thread adds one as each call ends.
using EndedRenderCalls = std::atomic<std::uint64_t>;

template <typename T>
class AudioPublished {
public:
    static constexpr std::size_t kRetained = 8;

    AudioPublished() = default;
    explicit AudioPublished(std::shared_ptr<const T> first) { publish(std::move(first)); }
    // Readers of this cell read only within render calls that `ended` counts.
    explicit AudioPublished(std::shared_ptr<const EndedRenderCalls> ended) : ended_(std::move(ended)) {}
    AudioPublished(const AudioPublished&) = delete;
    AudioPublished& operator=(const AudioPublished&) = delete;

    void publish(std::shared_ptr<const T> value) {
        const T* raw = value.get();
        std::deque<Kept> released;  // freed after the lock is given back
        std::lock_guard lock(lock_);
        retained_.push_back({std::move(value), 0});
        pointer_.store(raw, std::memory_order_seq_cst);
        // Only a call that had begun before the store can still hold the value it replaced:
        // counted after the store, that call is at most the next one to end.
        if (ended_ && retained_.size() > 1)
            retained_[retained_.size() - 2].replacedAt = ended_->load(std::memory_order_seq_cst);
        while (retained_.size() > kRetained) moveOldest(released);
        releaseLocked(released);
    }

    // Frees the replaced values that no render call can still hold (publisher side; a cell
    // without a count of ended calls keeps its last 8).
    void releaseReplaced() {
        std::deque<Kept> released;
        std::lock_guard lock(lock_);
        releaseLocked(released);
    }

    // Real-time safe: the current value or nullptr. Ordered with the count of ended calls
    // (see publish).
    const T* load() const { return pointer_.load(std::memory_order_seq_cst); }

    // For publishers and tests: how many values are kept alive.
    std::size_t retainedCount() const {
        std::lock_guard lock(lock_);
        return retained_.size();
    }

private:
    struct Kept {
        std::shared_ptr<const T> value;
        std::uint64_t replacedAt;  // ended calls counted just after it was replaced
    };

    void moveOldest(std::deque<Kept>& released) {
        released.push_back(std::move(retained_.front()));
        retained_.pop_front();
    }
    void releaseLocked(std::deque<Kept>& released) {
        if (!ended_) return;
        const std::uint64_t now = ended_->load(std::memory_order_seq_cst);
        while (retained_.size() > 1 && retained_.front().replacedAt < now) moveOldest(released);
    }

    std::shared_ptr<const EndedRenderCalls> ended_;
    std::atomic<const T*> pointer_{nullptr};
    std::deque<Kept> retained_;
    mutable std::mutex lock_;
};

}  // namespace platform::audio
