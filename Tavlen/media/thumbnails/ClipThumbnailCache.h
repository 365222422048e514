#pragma once
// Single pictures on demand, never evicted: the small still of an image file, and poster
// frames of a movie over a time window. Calls block their (background) caller; one call at a
// time decodes per cache, other calls may run between its frames.
#include <QImage>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::media {
class VideoFrameReader;
}

namespace tavlen {

class ClipThumbnailCache {
public:
    ClipThumbnailCache();
    ~ClipThumbnailCache();
    static ClipThumbnailCache& shared();

    // At most 160 pixels on the longest side, upright; null when the file cannot be read
    // (nothing cached then, so a later call tries again). Keyed by the path as given.
    QImage still(const std::filesystem::path& url);
    // Up to `count` frames at the centres of `count` equal parts of the window, at most
    // 160 × 90. Empty when cancelled or when every frame failed; an empty list is not cached.
    std::vector<QImage> thumbnails(const std::filesystem::path& url, double start, double duration, int count,
                                   const std::atomic<bool>* cancelled = nullptr);

    static std::string requestKey(const std::filesystem::path& url, double start, double duration, int count);

private:
    std::mutex lock_;
    std::map<std::string, std::vector<QImage>> cache_;
    std::map<std::filesystem::path, QImage> stills_;
    std::mutex decodeLock_;  // one reader per file is not thread-safe
    std::map<std::filesystem::path, std::unique_ptr<platform::media::VideoFrameReader>> generators_;
};

}  // namespace tavlen
