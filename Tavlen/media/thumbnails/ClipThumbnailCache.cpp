/*
 * Looks up a still or a strip of frames under one lock, decodes on a miss without holding it, and
 * stores the result for later calls. Movie frames come from one reader per file, kept between
 * calls and guarded by a second lock that is taken anew for each frame.
 */
#include "Tavlen/media/thumbnails/ClipThumbnailCache.h"

#include "platform/media/StillImageReader.h"
#include "platform/media/VideoFrameReader.h"

#include <cmath>

namespace tavlen {

ClipThumbnailCache::ClipThumbnailCache() = default;
ClipThumbnailCache::~ClipThumbnailCache() = default;

ClipThumbnailCache& ClipThumbnailCache::shared() {
    static ClipThumbnailCache* cache = new ClipThumbnailCache();  // lives for the whole run
    return *cache;
}

QImage ClipThumbnailCache::still(const std::filesystem::path& url) {
    {
        std::lock_guard guard(lock_);
        if (auto it = stills_.find(url); it != stills_.end()) return it->second;
    }
    // Read outside the lock, so two callers that miss together both decode the file and the later
    // result replaces the earlier.
    QImage image = platform::media::readStillImage(url, 160);
    if (image.isNull()) return {};
    std::lock_guard guard(lock_);
    stills_[url] = image;
    return image;
}

// Times are cut to tenths of a second: starts of 1.21 and 1.27 both become 12 and share an entry.
std::string ClipThumbnailCache::requestKey(const std::filesystem::path& url, double start, double duration, int count) {
    return url.string() + "|" + std::to_string(static_cast<long long>(std::trunc(start * 10))) + "|" +
           std::to_string(static_cast<long long>(std::trunc(duration * 10))) + "|" + std::to_string(count);
}

std::vector<QImage> ClipThumbnailCache::thumbnails(const std::filesystem::path& url, double start, double duration,
                                                   int count, const std::atomic<bool>* cancelled) {
    const std::string key = requestKey(url, start, duration, count);
    {
        std::lock_guard guard(lock_);
        if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    }
    std::vector<QImage> frames;
    // For a start of 10, a duration of 8 and four frames, the times asked for are 11, 13, 15 and
    // 17.
    for (int i = 0; i < count; ++i) {
        // Frames decoded so far are discarded, so a partial strip from a cancelled call is not
        // cached.
        if (cancelled && cancelled->load()) return {};
        std::lock_guard decoding(decodeLock_);
        auto& reader = generators_[url];
        try {
            if (!reader) {
                platform::media::VideoFrameReader::Options options;
                options.maxWidth = 160;
                options.maxHeight = 90;
                reader = std::make_unique<platform::media::VideoFrameReader>(url, options);
            }
            // Any frame within half a second stands for its place in the strip.
            QImage frame = reader->frameNear(start + duration * (i + 0.5) / count, 0.5);
            if (!frame.isNull()) frames.push_back(std::move(frame));
        } catch (const std::exception&) {
            // The next frame of the loop then opens the file afresh.
            generators_.erase(url);  // failed decodes show as missing frames
        }
    }
    if (!frames.empty()) {
        std::lock_guard guard(lock_);
        cache_[key] = frames;
    }
    return frames;
}

}  // namespace tavlen
