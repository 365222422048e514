#include "Tavlen/cloud/transfer/CloudTransferDelegate.h"

#include <utility>

namespace tavlen {

CloudTransferDelegate::CloudTransferDelegate(Progress onProgress) : onProgress_(std::move(onProgress)) {}

void CloudTransferDelegate::report(std::int64_t done, std::int64_t expected) {
    if (expected < 1) return;
    std::int64_t step = 0;
    if (done >= expected) {
        step = 100;
    } else if (done > 0) {
        // done * 100 stays exact in 64 bits up to 2^56 bytes; past that a long double is near enough.
        step = done <= INT64_MAX / 100 ? done * 100 / expected
                                       : static_cast<std::int64_t>(static_cast<long double>(done) * 100 / expected);
        if (step > 100) step = 100;
    }
    // The gate keeps the callbacks in the order of their steps when counts come from more than
    // one thread; the lock itself is never held across a callback.
    std::lock_guard gate(callbackGate_);
    if (closed_) return;
    {
        std::lock_guard guard(lock_);
        if (lastStep_ >= step) return;
        lastStep_ = step;
    }
    if (onProgress_) onProgress_(static_cast<double>(step) / 100.0);
}

void CloudTransferDelegate::close() {
    std::lock_guard gate(callbackGate_);
    closed_ = true;
}

void CloudTransferDelegate::finished() {
    close();
    if (onProgress_) onProgress_(1.0);
}

std::int64_t CloudTransferDelegate::lastStep() const {
    std::lock_guard guard(lock_);
    return lastStep_;
}

}  // namespace tavlen
