#pragma once
// The frames that clips' thumbnail strips draw: asked for while drawing at quantised source
// times, decoded in the background (newest request first) at most 320 × 180, at most 600 kept
// for all files, announced by "ThumbnailTileCache.didLoad". One lock guards the bookkeeping;
// it is never held while a frame decodes.
#include "Tavlen/media/read/MediaLoadAnnouncer.h"

#include <QImage>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace platform::media {
class VideoFrameReader;
}

namespace tavlen {

class OperationQueue;

class ThumbnailTileCache {
public:
    static constexpr const char* didLoadName = "ThumbnailTileCache.didLoad";
    static constexpr std::size_t limit = 600;
    static constexpr std::size_t queueLimit = 96;

    struct Key {
        std::filesystem::path url;  // standardized
        std::int64_t millis = 0;
        auto operator<=>(const Key&) const = default;
    };
    static Key key(const std::filesystem::path& url, double seconds);

    // Decodes one frame; null when it cannot. The default opens a frame reader per file.
    using Decoder = std::function<QImage(const Key& key, double tolerance)>;

    explicit ThumbnailTileCache(Decoder decoder = {});
    ~ThumbnailTileCache();
    ThumbnailTileCache(const ThumbnailTileCache&) = delete;
    ThumbnailTileCache& operator=(const ThumbnailTileCache&) = delete;

    static ThumbnailTileCache& shared();

    QImage image(const std::filesystem::path& url, double seconds) const;
    // The loaded frame of the file nearest in time (a tie goes to the later one).
    QImage nearestImage(const std::filesystem::path& url, double seconds) const;
    // Queues the times neither loaded nor queued and makes sure the background load runs.
    void request(const std::filesystem::path& url, const std::vector<double>& times, double tolerance);

    MediaLoadAnnouncer& announcer() { return announcer_; }

    // Bookkeeping, for tests.
    void store(QImage image, const Key& key);
    std::vector<Key> queuedKeys() const;
    std::vector<Key> storedKeys() const;  // least recently stored first
    bool isDraining() const;
    void waitUntilIdle() const;

private:
    struct Job {
        Key key;
        double tolerance = 0;
    };
    bool nextJob(Job& job);
    void drain();
    platform::media::VideoFrameReader* reader(const std::filesystem::path& url);
    QImage decode(const Key& key, double tolerance);

    mutable std::mutex lock_;
    mutable std::condition_variable idle_;
    std::map<Key, QImage> images_;
    std::map<std::filesystem::path, std::vector<std::int64_t>> times_;
    std::deque<Key> recency_;
    std::deque<Job> queue_;
    std::set<Key> queued_;
    bool draining_ = false;
    // One frame reader per file, used by the one background load only.
    std::map<std::filesystem::path, std::unique_ptr<platform::media::VideoFrameReader>> generators_;
    Decoder decoder_;
    MediaLoadAnnouncer announcer_{didLoadName};
    std::unique_ptr<OperationQueue> worker_;  // last: joined first on destruction
};

}  // namespace tavlen
