#pragma once
// The one place where files' audio becomes waveform peaks: one read per file however many
// consumers ask, each consumer receiving that read's growing snapshots through a stream, all
// entries within a memory budget. Requests, snapshot fan-out and the end of a read run one at
// a time under the store's lock; decoding runs on the overview media-read queue.
#include "Tavlen/media/read/MediaFileIdentity.h"
#include "Tavlen/media/waveform/WaveformPeaks.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace tavlen {

namespace detail {
struct WaveformChannel;
struct WaveformStoreState;
}  // namespace detail

// The consumer's end: it buffers one value, a newer snapshot replacing one not yet taken
// (each snapshot holds every chunk so far, so nothing is lost). Dropping or cancelling it
// removes the consumer from its entry; the read goes on.
class WaveformStream {
public:
    ~WaveformStream();
    WaveformStream(const WaveformStream&) = delete;
    WaveformStream& operator=(const WaveformStream&) = delete;

    std::optional<WaveformPeaks> take();  // the undelivered value, at once
    // Blocks until a value arrives, the stream ends or the deadline passes.
    std::optional<WaveformPeaks> waitNext(std::chrono::steady_clock::time_point deadline);
    bool isFinished() const;  // ended, with no value left to take
    // Called on the store's side (any thread) after each new value and at the end.
    void setWake(std::function<void()> wake);
    void cancel();

private:
    friend class WaveformStore;
    WaveformStream(std::shared_ptr<detail::WaveformChannel> channel, std::weak_ptr<detail::WaveformStoreState> store,
                   std::filesystem::path file, std::uint64_t id);
    std::shared_ptr<detail::WaveformChannel> channel_;
    std::weak_ptr<detail::WaveformStoreState> store_;
    std::filesystem::path file_;
    std::uint64_t id_;
};

class WaveformStore {
public:
    static constexpr std::int64_t defaultByteBudget = 419'430'400;  // 400 MiB

    explicit WaveformStore(std::int64_t byteBudget = defaultByteBudget);
    ~WaveformStore();
    WaveformStore(const WaveformStore&) = delete;
    WaveformStore& operator=(const WaveformStore&) = delete;

    static WaveformStore& shared();

    // The stream of `file`'s snapshots. A file with no entry, or whose entry failed, broke off
    // or no longer matches the file on disk (its size or modification time changed), is read
    // (again) now; a complete entry of the unchanged file is served at once.
    std::shared_ptr<WaveformStream> peaks(const std::filesystem::path& file);

    // Drops the entries of every file not in `kept` (standardized paths) that no read or
    // consumer is using: once the projects that showed a file are closed, its peaks are read
    // again when asked for.
    void forgetFilesOtherThan(const std::set<std::filesystem::path>& kept);

    // The estimated bytes of one snapshot in the budget.
    static std::int64_t byteCost(const WaveformPeaks& peaks);

    // For tests and instrumentation: entries kept, and reads running.
    std::size_t entryCount() const;
    int readsInFlight() const;
    // Blocks until no read runs (tests).
    void waitForReads() const;

private:
    std::shared_ptr<detail::WaveformStoreState> state_;
};

}  // namespace tavlen
