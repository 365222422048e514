#pragma once
// One-second tiles of a file's raw samples, for waveforms zoomed in below 64 frames per
// drawing column. At most 48 tiles for all files, least recently used evicted; loads run on
// the detail media-read queue and are announced by "WaveformDetailCache.didLoad".
#include "Tavlen/media/read/MediaFileIdentity.h"
#include "Tavlen/media/read/MediaLoadAnnouncer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tavlen {

struct WaveformDetailTile {
    std::int64_t startFrame = 0;
    std::int64_t channels = 1;
    std::vector<float> samples;  // interleaved

    // Raw (low, high) over [fromFrame, toFrame); a channel past the last reads the last.
    std::optional<std::pair<float, float>> peak(std::optional<std::int64_t> channel, std::int64_t fromFrame,
                                                std::int64_t toFrame) const;
};

class WaveformDetailCache {
public:
    static constexpr const char* didLoadName = "WaveformDetailCache.didLoad";
    static constexpr std::size_t limit = 48;

    struct Key {
        std::filesystem::path url;
        std::int64_t index = 0;
        auto operator<=>(const Key&) const = default;
    };

    WaveformDetailCache();
    ~WaveformDetailCache();  // waits for its running loads
    WaveformDetailCache(const WaveformDetailCache&) = delete;
    WaveformDetailCache& operator=(const WaveformDetailCache&) = delete;
    static WaveformDetailCache& shared();

    // Starts loading the tiles first…last (both included) that are neither loaded nor
    // pending; returns at once. Tiles of a file that changed on disk since they were read
    // are dropped and read again.
    void request(const std::filesystem::path& url, std::int64_t fromTile, std::int64_t toTile, std::int64_t channels,
                 double sampleRate);
    // The loaded tile, made the most recently used; nothing when it is not loaded.
    std::shared_ptr<const WaveformDetailTile> tile(const std::filesystem::path& url, std::int64_t index);

    MediaLoadAnnouncer& announcer() { return announcer_; }

    // Ends one tile's load: stores the tile (when there is one) and evicts past the limit.
    void store(std::optional<WaveformDetailTile> tile, const Key& key, const MediaFileIdentity& identity = {});
    bool isPending(const Key& key) const;

private:
    void load(std::vector<std::int64_t> indexes, std::filesystem::path url, std::int64_t channels, double sampleRate);

    mutable std::mutex lock_;
    std::condition_variable loadsEnded_;
    int loadsRunning_ = 0;
    struct Loaded {
        std::shared_ptr<const WaveformDetailTile> tile;
        MediaFileIdentity identity;
    };
    std::map<Key, Loaded> tiles_;
    std::deque<Key> recency_;
    std::set<Key> pending_;
    MediaLoadAnnouncer announcer_{didLoadName};
};

// The blocking read of tile `index` (second index … index + 1) at that rate and channel count.
std::optional<WaveformDetailTile> readWaveformDetailTile(const std::filesystem::path& file, std::int64_t index,
                                                         std::int64_t channels, double sampleRate);

}  // namespace tavlen
