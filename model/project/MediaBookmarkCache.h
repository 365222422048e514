#pragma once
// Process-wide cache of media bookmarks: saving a project again reuses the bookmark of a
// file whose device and inode are unchanged instead of making a new one. Thread-safe.
#include <filesystem>
#include <optional>
#include <string>

namespace tavlen::MediaBookmarkCache {

// The bookmark of the file, or nullopt when its status can't be read.
std::optional<std::string> bookmark(const std::filesystem::path& file);

}  // namespace tavlen::MediaBookmarkCache
