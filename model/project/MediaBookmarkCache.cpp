/*
 * Remembers the bookmark made for each path together with the device and inode the file had then,
 * and hands it out again while a new stat gives the same pair. The stat comes first on each call,
 * so a file that is gone gets nullopt even when an entry exists.
 */
#include "model/project/MediaBookmarkCache.h"

#include "model/project/MediaBookmark.h"

#include <cstdint>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>

namespace tavlen::MediaBookmarkCache {

namespace {
struct Entry {
    std::uint64_t device;
    std::uint64_t inode;
    std::string data;
};
// Function-local so the cache works whatever order statics are set up in.
std::mutex& lock() {
    static std::mutex m;
    return m;
}
std::unordered_map<std::string, Entry>& entries() {
    static std::unordered_map<std::string, Entry> e;
    return e;
}
}  // namespace

std::optional<std::string> bookmark(const std::filesystem::path& file) {
    struct stat st {};
    if (file.empty() || ::stat(file.c_str(), &st) != 0) return std::nullopt;
    const auto dev = static_cast<std::uint64_t>(st.st_dev);
    const auto ino = static_cast<std::uint64_t>(st.st_ino);
    {
        std::lock_guard guard(lock());
        auto it = entries().find(file.string());
        if (it != entries().end() && it->second.device == dev && it->second.inode == ino)
            return it->second.data;
    }
    // Made outside the lock, so other threads don't wait for the file system. Two threads may make
    // the same bookmark; the later one overwrites the entry.
    std::optional<std::string> made = MediaBookmark::make(file);
    if (!made) return std::nullopt;
    std::lock_guard guard(lock());
    entries()[file.string()] = Entry{dev, ino, *made};
    return made;
}

}  // namespace tavlen::MediaBookmarkCache
