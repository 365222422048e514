#pragma once
// The progress of one transfer, reduced to whole percentages: each step is passed on at most
// once and only rising, so a transfer of any size costs at most 101 calls before the final 1.0.
#include <cstdint>
#include <functional>
#include <mutex>

namespace tavlen {

class CloudTransferDelegate {
public:
    using Progress = std::function<void(double fraction)>;

    explicit CloudTransferDelegate(Progress onProgress);
    CloudTransferDelegate(const CloudTransferDelegate&) = delete;
    CloudTransferDelegate& operator=(const CloudTransferDelegate&) = delete;

    // `done` of `expected` bytes have moved. Nothing is reported without an expected size
    // (below 1); above the expected size counts as 100 %. The callback runs outside the lock,
    // on the caller's thread.
    void report(std::int64_t done, std::int64_t expected);
    // The transfer is over: no report reaches the callback afterwards, and one running now has
    // returned when this does (a client may still hand over a late count).
    void close();
    // The transfer succeeded: closes, then 1.0 once more, whatever was reported before.
    void finished();
    // The last whole percentage passed on; -1 before the first.
    std::int64_t lastStep() const;

private:
    const Progress onProgress_;
    mutable std::mutex lock_;
    std::int64_t lastStep_ = -1;  // guarded by lock_
    // Held while the callback runs, so that close() waits for one under way.
    std::mutex callbackGate_;
    bool closed_ = false;  // guarded by callbackGate_
};

}  // namespace tavlen
