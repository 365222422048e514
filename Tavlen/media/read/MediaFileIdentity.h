#pragma once
// What the in-memory media caches know a file by: its standardized path, and its size and
// modification time, so that a file rewritten or still growing on disk (a recording, a
// download) is read again instead of keeping the facts of an older state.
#include <cstdint>
#include <filesystem>

namespace tavlen {

struct MediaFileIdentity {
    bool exists = false;
    std::uintmax_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const MediaFileIdentity&) const = default;

    static MediaFileIdentity of(const std::filesystem::path& file);
};

// Absolute, with "." and ".." components resolved by text (links are not followed), so two
// spellings of one path share one cache entry.
std::filesystem::path standardizedPath(const std::filesystem::path& file);

}  // namespace tavlen
