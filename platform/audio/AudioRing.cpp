/*
 * Passes stereo frames from one producer thread to one consumer thread without locks. head_ and
 * tail_ are frame counts that only grow; their remainder by the capacity gives the slot, and their
 * difference is what is held. The producer writes samples and then publishes head_, while the
 * consumer mixes them and then publishes tail_. A restart moves neither count: it records where
 * the new epoch begins, and the consumer jumps there at its next mix() or adoptRestart().
 */
#include "platform/audio/AudioRing.h"

#include <algorithm>

namespace platform::audio {

AudioRing::AudioRing(std::int64_t capacity)
    : capacity_(std::max<std::int64_t>(capacity, 1)),
      left_(static_cast<std::size_t>(capacity_), 0.0f),
      right_(static_cast<std::size_t>(capacity_), 0.0f) {}

// Moving the tail to the epoch's first index discards the older frames in one step. After several
// restarts only the latest counts.
void AudioRing::adopt(std::int64_t epoch) {
    readerEpoch_ = epoch;
    tail_.store(epochIndex_.load(std::memory_order_relaxed), std::memory_order_release);
    readerPosition_ = epochPosition_.load(std::memory_order_relaxed);
}

bool AudioRing::adoptRestart() {
    const std::int64_t epoch = epoch_.load(std::memory_order_acquire);
    if (epoch == readerEpoch_) return false;
    adopt(epoch);
    return true;
}

std::int64_t AudioRing::mix(std::int64_t at, std::int64_t frames, float* left, float* right) {
    if (frames <= 0) return 0;
    adoptRestart();
    std::int64_t tail = tail_.load(std::memory_order_relaxed);
    std::int64_t available = head_.load(std::memory_order_acquire) - tail;
    // Frames before `at` came too late and are skipped. With the reader at 1000, `at` 1100 and 500
    // held, 100 are dropped and 400 stay; with 60 held, all 60 go and nothing is mixed.
    if (readerPosition_ < at) {
        const std::int64_t stale = std::min(at - readerPosition_, available);
        readerPosition_ += stale;
        tail += stale;
        available -= stale;
    }
    // When the ring starts later than `at`, the gap is left untouched: reader at 1300, `at` 1000
    // and 512 frames give offset 300 and at most 212 frames mixed.
    const std::int64_t offset = std::max<std::int64_t>(readerPosition_ - at, 0);
    std::int64_t index = std::min(offset, frames);
    std::int64_t delivered = 0;
    while (index < frames && available >= 1) {
        const std::int64_t i = tail % capacity_;
        const std::int64_t n = std::min({capacity_ - i, available, frames - index});
        const float* l = left_.data() + i;
        const float* r = right_.data() + i;
        for (std::int64_t j = 0; j < n; ++j) {
            left[index + j] += l[j];
            right[index + j] += r[j];
        }
        index += n;
        tail += n;
        delivered += n;
        available -= n;
    }
    readerPosition_ += delivered;
    tail_.store(tail, std::memory_order_release);
    return delivered;
}

std::int64_t AudioRing::freeSpace() const {
    // For the producer this is a lower bound, since the consumer can only free more meanwhile.
    return capacity_ - (head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire));
}

// The caller must have checked freeSpace(); nothing here stops unread frames from being
// overwritten.
void AudioRing::write(const float* left, const float* right, std::int64_t frames) {
    std::int64_t head = head_.load(std::memory_order_relaxed);
    std::int64_t done = 0;
    while (done < frames) {
        const std::int64_t i = head % capacity_;
        const std::int64_t n = std::min(capacity_ - i, frames - done);
        std::copy(left + done, left + done + n, left_.begin() + i);
        std::copy(right + done, right + done + n, right_.begin() + i);
        head += n;
        done += n;
    }
    head_.store(head, std::memory_order_release);
}

void AudioRing::restart(std::int64_t position) {
    epochIndex_.store(head_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    epochPosition_.store(position, std::memory_order_relaxed);
    epoch_.fetch_add(1, std::memory_order_release);
}

std::int64_t AudioRing::bufferedFrom(std::int64_t writePosition) const {
    const std::int64_t head = head_.load(std::memory_order_acquire);
    const std::int64_t tail = tail_.load(std::memory_order_acquire);
    // With writePosition 5000, head 900 and tail 600 the answer is 4700; if a pending restart
    // began at index 800, it is 4900.
    const std::int64_t start = epochIndex_.load(std::memory_order_relaxed);
    // Until the consumer adopts the last restart its tail lies before the epoch's first frame.
    if (tail < start) return writePosition - (head - start);
    return writePosition - (head - tail);
}

}  // namespace platform::audio
