#pragma once
// The media files a composition build reads: a process-wide cache of opened files by file
// identity (inode, device, size, modification time) under its own lock, and the table of one
// build, which opens each file at most once.
#include "platform/media/Composition.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

// One opened file: its video tracks, or the failure to read it.
struct CompositionAsset {
    std::filesystem::path path;
    bool readable = false;
    double duration = 0;  // NaN when the file states none
    std::vector<std::shared_ptr<const platform::media::SourceTrack>> videoTracks;
};

class CompositionAssetCache {
public:
    static CompositionAssetCache& shared();
    // The shared asset of the file and whether it was opened now. A file whose status cannot
    // be read gets a fresh, unshared asset.
    std::pair<std::shared_ptr<const CompositionAsset>, bool> asset(const std::filesystem::path& path);

private:
    std::mutex lock_;
    std::map<std::string, std::shared_ptr<const CompositionAsset>> assets_;
};

// Opens (never caches) the file's facts.
std::shared_ptr<const CompositionAsset> openCompositionAsset(const std::filesystem::path& path);

class BuildAssetTable {
public:
    explicit BuildAssetTable(CompositionAssetCache& cache = CompositionAssetCache::shared()) : cache_(cache) {}
    std::shared_ptr<const CompositionAsset> asset(const std::filesystem::path& path);
    int opened() const { return opened_; }

private:
    CompositionAssetCache& cache_;
    std::map<std::filesystem::path, std::shared_ptr<const CompositionAsset>> table_;
    int opened_ = 0;
};

}  // namespace tavlen
