#pragma once
// A single-producer, single-consumer ring of stereo float frames whose frames carry timeline
// positions. The producer (a feeder thread) restarts it at another position by starting a new
// epoch; the consumer (the render thread) drops everything written before the restart.
#include <atomic>
#include <cstdint>
#include <vector>

namespace platform::audio {

class AudioRing {
public:
    explicit AudioRing(std::int64_t capacity);
    AudioRing(const AudioRing&) = delete;
    AudioRing& operator=(const AudioRing&) = delete;

    std::int64_t capacity() const { return capacity_; }

    // Consumer (real-time): adds the frames for positions at ..< at + frames into the outputs
    // (index 0 is position `at`) and returns how many it added.
    std::int64_t mix(std::int64_t at, std::int64_t frames, float* left, float* right);
    // Consumer: adopts a pending restart without reading, so that a producer writing the new
    // position finds its space while nothing is being played. True when it adopted one.
    bool adoptRestart();

    // Producer side.
    std::int64_t freeSpace() const;
    void write(const float* left, const float* right, std::int64_t frames);
    void restart(std::int64_t position);
    // The first timeline position still held for the consumer, or nothing when the consumer has
    // not yet taken the last restart's frames into account (then the whole ring is pending).
    // `writePosition` is the position of the next frame the producer writes.
    std::int64_t bufferedFrom(std::int64_t writePosition) const;

    // True from a restart until the consumer has dropped the frames written before it.
    bool restartPending() const {
        return tail_.load(std::memory_order_acquire) < epochIndex_.load(std::memory_order_relaxed);
    }

    std::int64_t head() const { return head_.load(std::memory_order_acquire); }
    std::int64_t tail() const { return tail_.load(std::memory_order_acquire); }

private:
    void adopt(std::int64_t epoch);

    std::int64_t capacity_;
    std::vector<float> left_, right_;
    std::atomic<std::int64_t> head_{0};
    std::atomic<std::int64_t> tail_{0};
    std::atomic<std::int64_t> epoch_{0};
    // Written by the producer before the epoch's release increment, read by the consumer after
    // its acquire load; atomics so a restart racing a read is never undefined.
    std::atomic<std::int64_t> epochIndex_{0};
    std::atomic<std::int64_t> epochPosition_{0};
    std::int64_t readerEpoch_ = 0;
    std::int64_t readerPosition_ = 0;
};

}  // namespace platform::audio
