#pragma once
// A publication cell: a non-real-time thread hands an immutable object to the real-time thread,
// which reads it with one acquire load and never locks. The publisher keeps the last 8 values
// alive, so a reader that uses a loaded object within one render call never sees it freed.
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace platform::audio {

template <typename T>
class AudioPublished {
public:
    static constexpr std::size_t kRetained = 8;

    AudioPublished() = default;
    explicit AudioPublished(std::shared_ptr<const T> first) { publish(std::move(first)); }
    AudioPublished(const AudioPublished&) = delete;
    AudioPublished& operator=(const AudioPublished&) = delete;

    void publish(std::shared_ptr<const T> value) {
        const T* raw = value.get();
        {
            std::lock_guard lock(lock_);
            retained_.push_back(std::move(value));
            while (retained_.size() > kRetained) retained_.pop_front();
        }
        pointer_.store(raw, std::memory_order_release);
    }

    // Real-time safe: the current value or nullptr.
    const T* load() const { return pointer_.load(std::memory_order_acquire); }

    // For publishers and tests: how many values are kept alive.
    std::size_t retainedCount() const {
        std::lock_guard lock(lock_);
        return retained_.size();
    }

private:
    std::atomic<const T*> pointer_{nullptr};
    std::deque<std::shared_ptr<const T>> retained_;
    mutable std::mutex lock_;
};

}  // namespace platform::audio
