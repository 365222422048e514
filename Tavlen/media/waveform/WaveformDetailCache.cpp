/*
 * Keeps decoded audio in tiles of one second, keyed by standardized path and second, for reading
 * peaks at sample detail. request() picks the tiles that are absent or outdated and adds one job
 * to MediaRead::detail(); the job runs load(), which reads and stores each tile and then announces
 * the path once. tile() hands out what is there without starting a read. lock_ guards the tiles,
 * their order of use, the pending keys and the count of running loads, and is not held while a
 * file is decoded.
 */
#include "Tavlen/media/waveform/WaveformDetailCache.h"

#include "Tavlen/media/read/MediaRead.h"
#include "platform/media/AudioSampleReader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavlen {

// Lowest and highest sample in the frames from `from` up to but excluding `to`, counted from the
// start of the file and clipped to this tile. For a tile of 48000 frames starting at 48000, the
// range 47000 to 49000 scans its frames 0 to 999. No overlap gives nullopt; no channel means all
// channels together.
std::optional<std::pair<float, float>> WaveformDetailTile::peak(std::optional<std::int64_t> channel, std::int64_t from,
                                                                std::int64_t to) const {
    const std::int64_t c = std::max<std::int64_t>(channels, 1);
    const std::int64_t n = static_cast<std::int64_t>(samples.size()) / c;
    const std::int64_t lo = std::max(from, startFrame) - startFrame;
    const std::int64_t hi = std::min(startFrame + n, to) - startFrame;
    if (lo >= hi) return std::nullopt;
    float low = std::numeric_limits<float>::max(), high = -std::numeric_limits<float>::max();
    for (std::int64_t f = lo; f < hi; ++f) {
        if (!channel) {
            for (std::int64_t k = 0; k < c; ++k) {
                float v = samples[static_cast<std::size_t>(f * c + k)];
                low = std::min(low, v);
                high = std::max(high, v);
            }
        } else {
            // An out-of-range channel is clamped: 5 in a stereo tile reads channel 1, and -1 reads
            // channel 0.
            float v = samples[static_cast<std::size_t>(f * c + std::min(c - 1, std::max<std::int64_t>(*channel, 0)))];
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    return std::pair{low, high};
}

std::optional<WaveformDetailTile> readWaveformDetailTile(const std::filesystem::path& file, std::int64_t index,
                                                         std::int64_t channels, double sampleRate) {
    // Written as a negation so that a NaN rate is rejected too.
    if (!(sampleRate > 0) || index < 0) return std::nullopt;
    const int rate = static_cast<int>(std::lround(sampleRate));
    if (channels < 1) return std::nullopt;
    const int ch = static_cast<int>(std::min<std::int64_t>(channels, 64));
    try {
        platform::media::AudioSampleReader reader(file, {rate, ch});
        reader.seek(static_cast<double>(index));
        WaveformDetailTile tile;
        // The tile's index is its second: index 3 at 44100 starts at frame 132300.
        tile.startFrame = static_cast<std::int64_t>(std::llround(sampleRate * static_cast<double>(index)));
        tile.channels = ch;
        tile.samples.resize(static_cast<std::size_t>(rate) * ch);
        std::size_t got = 0;
        // A read may deliver fewer frames than asked for, so it repeats until the second is full
        // or the reader returns 0. `got` counts frames, hence the factor `ch` in the sample
        // offset.
        while (got < static_cast<std::size_t>(rate)) {
            std::size_t n = reader.read(tile.samples.data() + got * ch, static_cast<std::size_t>(rate) - got);
            if (n == 0) break;
            got += n;
        }
        // The last tile of a file is usually shorter than a second; cutting it to what was read
        // keeps peak() from counting the zero fill as silence.
        tile.samples.resize(got * ch);
        if (tile.samples.empty()) return std::nullopt;
        return tile;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

WaveformDetailCache::WaveformDetailCache() = default;

WaveformDetailCache::~WaveformDetailCache() {
    std::unique_lock guard(lock_);
    // Queued jobs hold a plain `this`, so the object has to stay until the last one has finished.
    loadsEnded_.wait(guard, [&] { return loadsRunning_ == 0; });
}

WaveformDetailCache& WaveformDetailCache::shared() {
    static WaveformDetailCache* cache = new WaveformDetailCache();  // lives for the whole run
    return *cache;
}

void WaveformDetailCache::request(const std::filesystem::path& requested, std::int64_t fromTile, std::int64_t toTile,
                                  std::int64_t channels, double sampleRate) {
    const std::filesystem::path url = standardizedPath(requested);
    const MediaFileIdentity identity = MediaFileIdentity::of(url);
    std::vector<std::int64_t> toLoad;
    {
        std::lock_guard guard(lock_);
        // Both ends are included: 2 to 4 asks for three tiles.
        for (std::int64_t i = fromTile; i <= toTile; ++i) {
            if (i < 0) continue;
            Key key{url, i};
            if (auto it = tiles_.find(key); it != tiles_.end()) {
                if (it->second.identity == identity) continue;
                // The file changed since this tile was read (it was still growing, or was
                // replaced): its samples are stale.
                tiles_.erase(it);
                recency_.erase(std::remove(recency_.begin(), recency_.end(), key), recency_.end());
            }
            // Already queued or being read by an earlier request, so it is not read twice.
            if (pending_.count(key)) continue;
            pending_.insert(key);
            toLoad.push_back(i);
        }
        if (toLoad.empty()) return;
        // Counted under the lock before the job is added, so the destructor also waits for a job
        // that has not started.
        ++loadsRunning_;
    }
    MediaRead::detail().add([this, toLoad = std::move(toLoad), url, channels, sampleRate]() mutable {
        load(std::move(toLoad), url, channels, sampleRate);
    });
}

void WaveformDetailCache::load(std::vector<std::int64_t> indexes, std::filesystem::path url, std::int64_t channels,
                               double sampleRate) {
    for (std::int64_t index : indexes) {
        // Taken before the samples are read: if the file changes during the read, the tile carries
        // the older identity and the next request replaces it.
        const MediaFileIdentity identity = MediaFileIdentity::of(url);
        store(readWaveformDetailTile(url, index, channels, sampleRate), Key{url, index}, identity);
    }
    announcer_.post(QString::fromStdString(url.string()));
    std::lock_guard guard(lock_);
    --loadsRunning_;
    // Notified with the lock still held, so the waiting destructor cannot end and destroy the
    // condition variable during this call.
    loadsEnded_.notify_all();
}

void WaveformDetailCache::store(std::optional<WaveformDetailTile> tile, const Key& key,
                                const MediaFileIdentity& identity) {
    std::lock_guard guard(lock_);
    // Cleared for a failed read as well, otherwise the key would count as pending for good and
    // never be requested again.
    pending_.erase(key);
    if (!tile) return;  // not remembered: the next request tries again
    tiles_[key] = Loaded{std::make_shared<const WaveformDetailTile>(std::move(*tile)), identity};
    recency_.erase(std::remove(recency_.begin(), recency_.end(), key), recency_.end());
    recency_.push_back(key);
    // The front is the tile unused for longest. Dropping it only releases the cache's share; a
    // caller still holding the pointer keeps its samples.
    while (recency_.size() > limit) {
        tiles_.erase(recency_.front());
        recency_.pop_front();
    }
}

// Returns null for a tile not loaded, and marks a found one as most recently used. The file's
// identity is not compared here, so an outdated tile is returned until request() removes it.
std::shared_ptr<const WaveformDetailTile> WaveformDetailCache::tile(const std::filesystem::path& url, std::int64_t index) {
    Key key{standardizedPath(url), index};
    std::lock_guard guard(lock_);
    auto it = tiles_.find(key);
    if (it == tiles_.end()) return nullptr;
    auto r = std::find(recency_.begin(), recency_.end(), key);
    if (r != recency_.end()) recency_.erase(r);
    recency_.push_back(key);
    return it->second.tile;
}

// The key is compared as given, so its path must already be in the standardized form that
// request() stores.
bool WaveformDetailCache::isPending(const Key& key) const {
    std::lock_guard guard(lock_);
    return pending_.count(key) > 0;
}

}  // namespace tavlen
