#pragma once
// Bookmark data of a file: an opaque blob of our own that remembers where a file was and
// which file it was (device, inode, size, modification time), so that the file can be
// found again after it was moved or renamed on the same file system.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen::MediaBookmark {

struct Contents {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // seconds since the epoch
    friend bool operator==(const Contents&, const Contents&) = default;
};

// The bookmark of an existing regular file; nullopt when its status can't be read.
std::optional<std::string> make(const std::filesystem::path& file);
// The fields of a bookmark blob; nullopt for data that is not one of ours.
std::optional<Contents> read(std::string_view data);

// Where the bookmarked file is now: the stored path when the same file (device and inode)
// is still there, else the file with that device and inode found in a bounded walk below
// the old folder and a few of its parents (same size and modification time too, since
// inode numbers are reused), else the stored path when some file exists
// there. nullopt when the data is not ours or nothing is found. Never asks anyone.
std::optional<std::filesystem::path> resolve(std::string_view data);

// Bounds of the walk, public so tests can reason about them.
inline constexpr int kParentLevels = 3;     // the old folder and two of its parents
inline constexpr int kDepthBelowStart = 4;  // levels below each start folder
inline constexpr int kEntryBudget = 20000;  // directory entries for one resolution

}  // namespace tavlen::MediaBookmark
