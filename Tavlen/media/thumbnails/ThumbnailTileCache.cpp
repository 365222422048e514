/*
 * Keeps decoded frames by file and millisecond and loads missing ones on a background queue. A
 * request lists the unknown keys and starts a drain unless one is running; the drain takes jobs
 * one by one, decodes without the lock, stores each frame and announces the files concerned. Under
 * the lock, images_, times_ and recency_ must describe the same frames, and queued_ must mirror
 * queue_.
 */
#include "Tavlen/media/thumbnails/ThumbnailTileCache.h"

#include "Tavlen/media/read/MediaFileIdentity.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/read/MediaRead.h"
#include "platform/media/VideoFrameReader.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tavlen {

ThumbnailTileCache::Key ThumbnailTileCache::key(const std::filesystem::path& url, double seconds) {
    return Key{standardizedPath(url), static_cast<std::int64_t>(std::llround(seconds * 1000.0))};
}

ThumbnailTileCache::ThumbnailTileCache(Decoder decoder)
    : decoder_(std::move(decoder)), worker_(std::make_unique<OperationQueue>("Tavlen.ThumbnailTiles", 1, OperationQueue::Priority::yielding)) {}

ThumbnailTileCache::~ThumbnailTileCache() { worker_.reset(); }

ThumbnailTileCache& ThumbnailTileCache::shared() {
    static ThumbnailTileCache* cache = new ThumbnailTileCache();  // lives for the whole run
    return *cache;
}

QImage ThumbnailTileCache::image(const std::filesystem::path& url, double seconds) const {
    Key k = key(url, seconds);
    std::lock_guard guard(lock_);
    auto it = images_.find(k);
    return it == images_.end() ? QImage() : it->second;
}

QImage ThumbnailTileCache::nearestImage(const std::filesystem::path& url, double seconds) const {
    Key k = key(url, seconds);
    std::lock_guard guard(lock_);
    auto t = times_.find(k.url);
    if (t == times_.end() || t->second.empty()) return {};
    const auto& list = t->second;
    // Finds the first time not before the wanted one, then compares it with its predecessor. With
    // 1000, 2000 and 3000 loaded, 2400 picks 2000 (400 against 600), and 2500 stays with 3000.
    auto found = std::lower_bound(list.begin(), list.end(), k.millis);
    if (found == list.end()) --found;
    if (found != list.begin()) {
        auto before = std::prev(found);
        if (std::llabs(k.millis - *before) < std::llabs(*found - k.millis)) found = before;
    }
    auto it = images_.find(Key{k.url, *found});
    return it == images_.end() ? QImage() : it->second;
}

void ThumbnailTileCache::request(const std::filesystem::path& url, const std::vector<double>& times, double tolerance) {
    {
        std::lock_guard guard(lock_);
        for (double t : times) {
            Key k = key(url, t);
            // A key already waiting keeps its place in the queue and its first tolerance.
            if (images_.count(k) || queued_.count(k)) continue;
            queued_.insert(k);
            queue_.push_back({k, tolerance});
        }
        // Drops the oldest requests first. Their keys leave queued_ as well, otherwise a later
        // draw could not ask for them again.
        while (queue_.size() > queueLimit) {
            queued_.erase(queue_.front().key);
            queue_.pop_front();
        }
        if (queue_.empty() || draining_) return;
        // Set under the same lock as the check, so two callers cannot both start a drain.
        draining_ = true;
    }
    PerfCounters::readStarted();
    worker_->add([this] { drain(); });
}

bool ThumbnailTileCache::nextJob(Job& job) {
    std::lock_guard guard(lock_);
    if (queue_.empty()) {
        // Cleared in the same locked step that sees the empty queue. Were the two apart, a request
        // made in between would rely on a drain that is about to stop, and its job would be left
        // lying.
        draining_ = false;
        idle_.notify_all();
        return false;
    }
    // Newest first: the frames of the latest draw load before older ones.
    job = queue_.back();
    queue_.pop_back();
    queued_.erase(job.key);
    return true;
}

platform::media::VideoFrameReader* ThumbnailTileCache::reader(const std::filesystem::path& url) {
    auto& reader = generators_[url];
    try {
        if (!reader) {
            platform::media::VideoFrameReader::Options options;
            options.maxWidth = 320;
            options.maxHeight = 180;
            reader = std::make_unique<platform::media::VideoFrameReader>(url, options);
        }
        return reader.get();
    } catch (const std::exception&) {
        // Not a readable movie (yet: one still being copied in has no index): not kept, so a
        // later draw opens the whole file and gets its frames.
        generators_.erase(url);
        return nullptr;
    }
}

QImage ThumbnailTileCache::decode(const Key& key, double tolerance) {
    // A decoder given to the constructor replaces the file readers altogether.
    if (decoder_) return decoder_(key, tolerance);
    platform::media::VideoFrameReader* frames = reader(key.url);
    if (!frames) return {};
    try {
        return frames->frameNear(static_cast<double>(key.millis) / 1000.0, tolerance);
    } catch (const std::exception&) {
        return {};  // dropped; the file's reader stays for the next frame
    }
}

void ThumbnailTileCache::drain() {
    std::set<std::filesystem::path> loaded;
    int counter = 0;
    auto announce = [&] {
        for (const auto& url : loaded) announcer_.post(QString::fromStdString(url.string()));
        loaded.clear();
    };
    Job next;
    while (nextJob(next)) {
        // The key's rounding can move a time by up to half a millisecond, so the tolerance is kept
        // at one millisecond or more.
        QImage frame = decode(next.key, std::max(next.tolerance, 0.001));
        // A failed frame is neither stored nor announced; as its key has left the queue, a later
        // draw may request it again.
        if (frame.isNull()) continue;
        store(std::move(frame), next.key);
        loaded.insert(next.key.url);
        // Announces at every fourth stored frame, so that strips are not redrawn for each one: ten
        // frames are announced after the fourth, the eighth and, by the call below the loop, the
        // tenth.
        if (counter < 3) {
            ++counter;
        } else {
            announce();
            counter = 0;
        }
    }
    announce();
    PerfCounters::readEnded();
}

void ThumbnailTileCache::store(QImage frame, const Key& k) {
    std::lock_guard guard(lock_);
    // Must come before the assignment below, which would make each key look known. The sorted
    // insert is what the binary search in nearestImage relies on.
    if (!images_.count(k)) {
        auto& list = times_[k.url];
        list.insert(std::upper_bound(list.begin(), list.end(), k.millis), k.millis);
    }
    images_[k] = std::move(frame);
    // Storing a key again moves it to the back. Lookups do not, so eviction follows the order of
    // storing, not of use.
    recency_.erase(std::remove(recency_.begin(), recency_.end(), k), recency_.end());
    recency_.push_back(k);
    while (recency_.size() > limit) {
        Key old = recency_.front();
        recency_.pop_front();
        images_.erase(old);
        // The list may end up empty but stays in the map; nearestImage checks for that.
        auto& list = times_[old.url];
        list.erase(std::remove(list.begin(), list.end(), old.millis), list.end());
    }
}

std::vector<ThumbnailTileCache::Key> ThumbnailTileCache::storedKeys() const {
    std::lock_guard guard(lock_);
    return {recency_.begin(), recency_.end()};
}

std::vector<ThumbnailTileCache::Key> ThumbnailTileCache::queuedKeys() const {
    std::lock_guard guard(lock_);
    std::vector<Key> keys;
    // Oldest request first, so the drain takes its next job from the end of this list.
    for (const auto& j : queue_) keys.push_back(j.key);
    return keys;
}

bool ThumbnailTileCache::isDraining() const {
    std::lock_guard guard(lock_);
    return draining_;
}

void ThumbnailTileCache::waitUntilIdle() const {
    {
        std::unique_lock guard(lock_);
        // Returns at once when no drain is running; otherwise nextJob wakes it.
        idle_.wait(guard, [&] { return !draining_; });
    }
    // The load's last announcement follows the step that found the queue empty.
    run(*worker_, [] {}).wait();
}

}  // namespace tavlen
