/*
 * Decodes audio files in the background and shares the growing peaks among everyone who asks for
 * the same file. `peaks` finds or creates the file's entry, registers a channel and queues a read
 * if one is needed; `decodePeaks` publishes snapshots to the entry, and `finishRead` closes the
 * channels and trims memory. A `WaveformStream` is the consumer's end of one channel. The store's
 * mutex guards the entries and each channel has its own; where both are held, the store's is taken
 * first. Jobs and streams hold the state weakly, so neither keeps a store alive.
 */
#include "Tavlen/media/waveform/WaveformStore.h"

#include "Tavlen/media/perf/PerfCounters.h"

#include "Tavlen/media/read/MediaRead.h"
#include "platform/media/AudioSampleReader.h"

#include <condition_variable>
#include <vector>

namespace tavlen {

namespace detail {

// Holds one snapshot, not a queue: an unread value is replaced by the newer one, so a slow
// consumer skips straight to the latest. Once `finished` is set, later sends are dropped.
struct WaveformChannel {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<WaveformPeaks> value;
    bool finished = false;
    std::function<void()> wake;

    void send(const WaveformPeaks& peaks) {
        std::function<void()> w;
        {
            std::lock_guard lock(mutex);
            if (finished) return;
            value = peaks;
            // The callback is copied under the lock and run after it is released, so it may call
            // `take` on its own stream. `publish`, `finishRead` and `peaks` reach this with the
            // store's mutex held, so a callback must not call into the store or cancel a stream.
            w = wake;
        }
        changed.notify_all();
        if (w) w();
    }
    // An unread value stays in place, so the last snapshot can still be taken after the end.
    void finish() {
        std::function<void()> w;
        {
            std::lock_guard lock(mutex);
            if (finished) return;
            finished = true;
            w = wake;
        }
        changed.notify_all();
        if (w) w();
    }
};

// `failed` means a read ended without any snapshot. An entry with a partial snapshot that is
// neither reading nor failed was broken off, and the next request reads it again.
struct WaveformEntry {
    std::optional<WaveformPeaks> latest;
    std::map<std::uint64_t, std::shared_ptr<WaveformChannel>> continuations;
    bool failed = false;
    bool reading = false;
    std::chrono::steady_clock::time_point lastUsed;
    MediaFileIdentity identity;  // of the file when its read started
};

struct WaveformStoreState {
    mutable std::mutex mutex;
    mutable std::condition_variable readEnded;
    std::map<std::filesystem::path, WaveformEntry> entries;
    std::int64_t byteBudget = WaveformStore::defaultByteBudget;
    std::uint64_t nextConsumer = 1;
    int readsInFlight = 0;

    void removeContinuation(std::uint64_t id, const std::filesystem::path& file) {
        std::lock_guard lock(mutex);
        auto it = entries.find(file);
        if (it != entries.end()) it->second.continuations.erase(id);
    }

    void publish(const std::filesystem::path& file, const WaveformPeaks& peaks) {
        std::lock_guard lock(mutex);
        auto it = entries.find(file);
        if (it == entries.end()) return;
        it->second.latest = peaks;
        for (auto& [id, channel] : it->second.continuations) channel->send(peaks);
    }

    // Needed after each read, successful or not: it releases waiting consumers and brings the
    // count of reads down.
    void finishRead(const std::filesystem::path& file) {
        {
            std::lock_guard lock(mutex);
            --readsInFlight;
            PerfCounters::readEnded();
            auto it = entries.find(file);
            if (it != entries.end()) {
                WaveformEntry& entry = it->second;
                // Cleared before the budget check, so the entry just finished can itself be
                // evicted.
                entry.reading = false;
                if (!entry.latest) entry.failed = true;
                for (auto& [id, channel] : entry.continuations) channel->finish();
                entry.continuations.clear();
                enforceBudget();
            }
        }
        readEnded.notify_all();
    }

    // The caller holds the mutex. Entries that are being read, still have consumers or are
    // incomplete are passed over, so the total can stay above the budget.
    void enforceBudget() {
        std::int64_t total = 0;
        for (const auto& [file, entry] : entries) total += entry.latest ? WaveformStore::byteCost(*entry.latest) : 0;
        if (total <= byteBudget) return;
        std::vector<std::map<std::filesystem::path, WaveformEntry>::iterator> candidates;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            const WaveformEntry& e = it->second;
            if (e.continuations.empty() && e.latest && e.latest->isComplete && !e.reading) candidates.push_back(it);
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](auto a, auto b) { return a->second.lastUsed < b->second.lastUsed; });
        // Erasing from a map leaves iterators to its other elements valid, so the collected
        // candidates can be used one after another. The cost is subtracted first because erasing
        // frees the peaks it is computed from.
        for (auto it : candidates) {
            if (total <= byteBudget) break;
            total -= WaveformStore::byteCost(*it->second.latest);
            entries.erase(it);
        }
    }
};

}  // namespace detail

using detail::WaveformChannel;
using detail::WaveformStoreState;

namespace {

constexpr auto kPartialInterval = std::chrono::milliseconds(250);

// The blocking decode of one file, on the overview queue. Mono stays mono, anything wider is
// mixed down to stereo, at the file's own rate. A read that throws part-way is not finished,
// so its partial chunk is dropped and its last partial snapshot stands.
void decodePeaks(const std::filesystem::path& file, const std::weak_ptr<WaveformStoreState>& store) {
    using platform::media::AudioSampleReader;
    std::optional<AudioSampleReader> reader;
    int channels = 2;
    try {
        // Opened just to learn the file's channel count and rate, which then decide the format of
        // the real reader.
        AudioSampleReader probe(file, AudioSampleReader::Options{48000, 2});
        channels = probe.sourceChannels() < 2 ? 1 : 2;
        reader.emplace(file, AudioSampleReader::Options{std::max(1, probe.sourceSampleRate()), channels});
    } catch (const std::exception&) {
        return;  // no audio, or unreadable: the entry fails
    }
    const double sampleRate = std::max(1, reader->sourceSampleRate());
    ChunkBuilder builder(channels, 0);
    std::vector<std::shared_ptr<const WaveformChunk>> chunks;
    std::vector<float> buffer(8192 * static_cast<std::size_t>(channels));
    // Backdated so that the first full chunk is reported at once. At 48 kHz that takes about 22
    // seconds of audio; a shorter file gets just the final snapshot.
    auto lastReport = std::chrono::steady_clock::now() - std::chrono::hours(1);
    // Copies the list of chunk pointers, not the chunks, so frequent snapshots stay cheap and
    // later chunks do not alter those already sent.
    auto snapshot = [&](bool complete) {
        WaveformPeaks peaks;
        peaks.sampleRate = sampleRate;
        peaks.channelCount = channels;
        peaks.chunks = chunks;
        peaks.isComplete = complete;
        return peaks;
    };
    try {
        for (;;) {
            std::size_t frames = reader->read(buffer.data(), 8192);
            if (frames == 0) break;
            builder.append(buffer.data(), frames * static_cast<std::size_t>(channels), chunks);
            auto now = std::chrono::steady_clock::now();
            if (now - lastReport > kPartialInterval && !chunks.empty()) {
                lastReport = now;
                auto s = store.lock();
                if (!s) return;  // the store is gone: nobody wants the rest
                s->publish(file, snapshot(false));
            }
        }
    } catch (const std::exception&) {
        return;  // broken off
    }
    // Picks up the samples after the last full chunk, which for a short file is all of them.
    if (auto last = builder.finish()) chunks.push_back(std::move(last));
    if (chunks.empty()) return;  // nothing decodable: the entry fails
    if (auto s = store.lock()) s->publish(file, snapshot(true));
}

}  // namespace

WaveformStream::WaveformStream(std::shared_ptr<WaveformChannel> channel, std::weak_ptr<WaveformStoreState> store,
                               std::filesystem::path file, std::uint64_t id)
    : channel_(std::move(channel)), store_(std::move(store)), file_(std::move(file)), id_(id) {}

WaveformStream::~WaveformStream() { cancel(); }

// Does not wait. The explicit reset matters because a moved-from optional still counts as holding
// a value, which would keep `isFinished` false.
std::optional<WaveformPeaks> WaveformStream::take() {
    std::lock_guard lock(channel_->mutex);
    std::optional<WaveformPeaks> v = std::move(channel_->value);
    channel_->value.reset();
    return v;
}

// Nothing comes back both at the deadline and at the end of the stream; `isFinished` tells the two
// apart.
std::optional<WaveformPeaks> WaveformStream::waitNext(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(channel_->mutex);
    channel_->changed.wait_until(lock, deadline, [&] { return channel_->value || channel_->finished; });
    std::optional<WaveformPeaks> v = std::move(channel_->value);
    channel_->value.reset();
    return v;
}

// True once the last snapshot has been taken too, so a loop that runs until then misses no data.
bool WaveformStream::isFinished() const {
    std::lock_guard lock(channel_->mutex);
    return channel_->finished && !channel_->value;
}

// The callback may run on the calling thread before this returns.
void WaveformStream::setWake(std::function<void()> wake) {
    bool pending;
    {
        std::lock_guard lock(channel_->mutex);
        channel_->wake = std::move(wake);
        pending = channel_->value || channel_->finished;
    }
    // A value that came before the wake was set is announced now.
    if (pending && channel_->wake) channel_->wake();
}

// Marking the channel finished also releases a thread blocked in `waitNext`. The channel's mutex
// is let go before the store's is taken, because `publish` locks them in the opposite order and
// holding both here could deadlock. Calling it again, as the destructor may, does no harm.
void WaveformStream::cancel() {
    {
        std::lock_guard lock(channel_->mutex);
        channel_->finished = true;
        channel_->wake = nullptr;
    }
    channel_->changed.notify_all();
    if (auto store = store_.lock()) store->removeContinuation(id_, file_);
}

WaveformStore::WaveformStore(std::int64_t byteBudget) : state_(std::make_shared<WaveformStoreState>()) {
    state_->byteBudget = byteBudget;
}

WaveformStore::~WaveformStore() = default;

WaveformStore& WaveformStore::shared() {
    static WaveformStore* store = new WaveformStore();  // lives for the whole run
    return *store;
}

// An estimate: 4 bytes per pair of 16-bit values for every 64 frames and channel, times 4/3 for
// the coarser levels, each a quarter of the one below. A full stereo chunk comes to 174,762 bytes;
// the power values are not counted.
std::int64_t WaveformStore::byteCost(const WaveformPeaks& peaks) {
    if (peaks.chunks.empty()) return 0;
    const std::int64_t e = peaks.endFrame();
    return ((e / 64) * 4 * peaks.channelCount * 4) / 3;
}

std::shared_ptr<WaveformStream> WaveformStore::peaks(const std::filesystem::path& requested) {
    const std::filesystem::path file = standardizedPath(requested);
    // Taken before the read begins, so a file that changes during decoding no longer matches at
    // the next request and is read again.
    const MediaFileIdentity identity = MediaFileIdentity::of(file);
    auto channel = std::make_shared<WaveformChannel>();
    bool startRead = false;
    std::uint64_t id;
    {
        std::lock_guard lock(state_->mutex);
        id = state_->nextConsumer++;
        // From here on `isNew` means that a read has to be started; the block below also sets it
        // for existing entries.
        auto [it, isNew] = state_->entries.try_emplace(file);
        detail::WaveformEntry& entry = it->second;
        entry.lastUsed = std::chrono::steady_clock::now();
        // A request during a running read joins it without comparing identities.
        if (!entry.reading && !isNew) {
            // A changed file's facts are stale and it is read again. The same file that failed
            // stays failed; a broken-off read is tried again, so no consumer waits on an entry
            // that nothing will ever finish.
            const bool changed = entry.identity != identity;
            const bool complete = entry.latest && entry.latest->isComplete;
            if (changed) entry.latest.reset();
            if (changed || (!entry.failed && !complete)) {
                entry.failed = false;
                isNew = true;
            }
        }
        // The value goes first because a finished channel accepts no more.
        if (entry.latest) channel->send(*entry.latest);
        if (!isNew && (entry.failed || (entry.latest && entry.latest->isComplete))) {
            channel->finish();
        } else {
            // Registered under the same lock that `publish` takes, so no snapshot falls between
            // the one sent above and the next.
            entry.continuations.emplace(id, channel);
        }
        if (isNew) {
            // Set before the lock is released, so a second request for the file joins this read
            // instead of starting another. Counting it here lets `waitForReads` include reads that
            // are still queued.
            entry.reading = true;
            entry.identity = identity;
            ++state_->readsInFlight;
            PerfCounters::readStarted();
            startRead = true;
        }
    }
    auto stream = std::shared_ptr<WaveformStream>(new WaveformStream(channel, state_, file, id));
    if (startRead) {
        std::weak_ptr<WaveformStoreState> weak = state_;
        // Queued after the mutex is released. `finishRead` follows however `decodePeaks` returns,
        // otherwise `reading` would stay set and the file could not be read again.
        MediaRead::overview().add([file, weak] {
            decodePeaks(file, weak);
            if (auto s = weak.lock()) s->finishRead(file);
        });
    }
    return stream;
}

// Paths in `kept` are compared with the entry keys, so they must be in the standardized form
// `peaks` uses. Files being read or still followed by a stream stay, even when not listed.
void WaveformStore::forgetFilesOtherThan(const std::set<std::filesystem::path>& kept) {
    std::map<std::filesystem::path, detail::WaveformEntry> gone;  // freed outside the lock
    // Declared after `gone`, so it is destroyed first and the peaks are freed once other threads
    // can get on.
    std::lock_guard lock(state_->mutex);
    for (auto it = state_->entries.begin(); it != state_->entries.end();) {
        const detail::WaveformEntry& e = it->second;
        if (e.reading || !e.continuations.empty() || kept.count(it->first) > 0) {
            ++it;
            continue;
        }
        // Stepped on beforehand, because the extracted node no longer belongs to `entries`.
        auto next = std::next(it);
        gone.insert(state_->entries.extract(it));
        it = next;
    }
}

std::size_t WaveformStore::entryCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->entries.size();
}

int WaveformStore::readsInFlight() const {
    std::lock_guard lock(state_->mutex);
    return state_->readsInFlight;
}

// Waits for queued reads as well as running ones; reads requested meanwhile prolong the wait.
void WaveformStore::waitForReads() const {
    std::unique_lock lock(state_->mutex);
    state_->readEnded.wait(lock, [&] { return state_->readsInFlight == 0; });
}

}  // namespace tavlen
