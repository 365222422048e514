#pragma once
// One shared media asset per unchanged file for the whole process (at most 256, least
// recently used evicted): the preview and the AI tools that look at media reuse it instead
// of opening the file again. A file changed in place or replaced at its path gets a new one.
#include "platform/media/MediaAsset.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tavlen {

// A media file opened as an asset: making one reads nothing; its facts are read on first use
// and kept.
class MediaAsset {
public:
    explicit MediaAsset(std::filesystem::path path) : path_(std::move(path)) {}
    const std::filesystem::path& path() const { return path_; }
    // Throws platform::media::MediaReadError when the file cannot be read as a movie.
    const platform::media::AssetFacts& facts() const;

private:
    std::filesystem::path path_;
    mutable std::mutex lock_;
    mutable std::optional<platform::media::AssetFacts> facts_;
};

namespace MediaAssetCache {

struct Identity {
    std::uint64_t inode = 0;
    std::int32_t device = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const Identity&) const = default;
};

inline constexpr std::size_t limit = 256;

// The asset of the file, and whether this call created it. Any thread; never fails.
std::pair<std::shared_ptr<MediaAsset>, bool> asset(const std::filesystem::path& file);
// The guarded step with a status already taken, for callers that stat the file themselves.
std::pair<std::shared_ptr<MediaAsset>, bool> asset(const std::filesystem::path& file, const Identity& identity);

// How long the file plays, or 0 when it cannot be read or tells no finite, positive length.
double playingDuration(const std::filesystem::path& file);
// Where the file's picture ends on its clock: the first video track's end, which comes before the
// file's end when the sound runs longer; the playing duration when the track tells not both its start and its length.
double pictureEnd(const std::filesystem::path& file);
std::size_t count();    // entries held (tests)
std::int64_t created(); // assets created since start (performance counters)

}  // namespace MediaAssetCache
}  // namespace tavlen
