/*
 * Turns media files into shared descriptions of their video tracks and keeps them for reuse. A
 * build asks its own table first, the table asks the process-wide cache, and the cache opens the
 * file only when its identity is unknown. A file that can't be read still yields an asset, marked
 * unreadable, which is kept like the others when its status could be read.
 */
#include "Tavlen/media/composition/CompositionAssets.h"

#include "Tavlen/media/perf/PerfCounters.h"
#include "platform/media/MediaAsset.h"

#include <sys/stat.h>

#include <cmath>

namespace tavlen {

using platform::media::SourceTrack;

std::shared_ptr<const CompositionAsset> openCompositionAsset(const std::filesystem::path& path) {
    auto asset = std::make_shared<CompositionAsset>();
    asset->path = path;
    try {
        const platform::media::AssetFacts facts = platform::media::loadAsset(path);
        asset->readable = true;
        asset->duration = facts.duration;
        int index = 0;
        for (const auto& v : facts.videoTracks) {
            auto track = std::make_shared<SourceTrack>();
            track->path = path;
            track->index = index++;
            track->isVideo = true;
            track->start = 0;
            // Each track takes the file's duration; NaN marks an unknown one, which the clip
            // insertion replaces with the clip's own figures.
            track->duration = std::isfinite(facts.duration) ? facts.duration : NAN;
            track->naturalWidth = v.naturalWidth;
            track->naturalHeight = v.naturalHeight;
            track->preferredTransform = {v.a, v.b, v.c, v.d, 0, 0};
            // 25 frames a second give 0.04 s; 0 stands for an unknown rate.
            track->minFrameDuration = v.nominalFrameRate > 0 ? 1.0 / v.nominalFrameRate : 0;
            asset->videoTracks.push_back(std::move(track));
        }
    } catch (const platform::media::MediaReadError&) {
        asset->readable = false;
    }
    return asset;
}

CompositionAssetCache& CompositionAssetCache::shared() {
    static CompositionAssetCache cache;
    return cache;
}

std::pair<std::shared_ptr<const CompositionAsset>, bool> CompositionAssetCache::asset(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {openCompositionAsset(path), true};
    // The path is not part of the key, so two paths to one file share an asset, while a changed
    // size or modification time leads to a fresh opening.
    const std::string key = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
                            std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                            std::to_string(st.st_mtim.tv_nsec);
    {
        std::lock_guard guard(lock_);
        if (auto it = assets_.find(key); it != assets_.end()) return {it->second, false};
    }
    // Opened outside the lock: reading a file's header may take a while.
    auto opened = openCompositionAsset(path);
    std::lock_guard guard(lock_);
    // If two threads opened the same file at once, the first entry stays and the second caller
    // gets it too, reported as not new.
    auto [it, inserted] = assets_.emplace(key, opened);
    return {it->second, inserted};
}

std::shared_ptr<const CompositionAsset> BuildAssetTable::asset(const std::filesystem::path& path) {
    if (auto it = table_.find(path); it != table_.end()) return it->second;
    auto [asset, isNew] = cache_.asset(path);
    if (isNew) {
        ++opened_;
        PerfCounters::count(PerfCounters::Event::compositionAssetOpen);
    }
    table_[path] = asset;
    return asset;
}

}  // namespace tavlen
