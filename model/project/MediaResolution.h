#pragma once
// Finding the media files of a project again: relative paths, resolving one record, the
// bounded name-and-size search and the pass over a list of media URLs.
#include "model/project/MediaRecord.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavlen {

// The records of an open project by path string.
using MediaRecordsByPath = std::unordered_map<std::string, MediaRecord>;

namespace VideoEditProjectIO {

inline constexpr int kSearchBudget = 4000;
inline constexpr int kMaxStepsUp = 3;
inline constexpr int kMaxSearchDepth = 3;

struct Resolution {
    bool found = false;
    std::filesystem::path path;  // when found
    bool relocated = false;      // false only when found at the record's own path
    static Resolution missing() { return {}; }
    friend bool operator==(const Resolution&, const Resolution&) = default;
};

// The path of `file` relative to `folder` (both standardised, symbolic links resolved),
// or nullopt when it needs more than three steps up.
std::optional<std::string> relativePath(const std::filesystem::path& folder,
                                        const std::filesystem::path& file);

// Stored path, then bookmark, then relative path, then the search of each root.
// `budget` is shared by every search of one pass and lowered here. Never fails.
Resolution resolve(const MediaRecord& record, const std::optional<std::filesystem::path>& projectFolder,
                   const std::vector<std::filesystem::path>& searchRoots, int& budget);

// A regular file named exactly `fileName` (and of `byteSize` bytes when given) at most
// three levels below `root`, skipping hidden entries; every entry costs one unit.
std::optional<std::filesystem::path> search(const std::string& fileName,
                                            std::optional<std::int64_t> byteSize,
                                            const std::filesystem::path& root, int& budget);

struct LocateResult {
    std::map<std::string, std::string> relocations;  // media URL -> URL found instead
    std::vector<std::string> missing;                // media URLs, in input order
};

// Resolves each media URL with its record (or a fresh one) without changing anything.
// A URL that is not a local file URL is missing.
LocateResult locate(const std::vector<std::string>& mediaURLs, const MediaRecordsByPath& records,
                    const std::optional<std::filesystem::path>& projectFolder);

}  // namespace VideoEditProjectIO
}  // namespace tavlen
