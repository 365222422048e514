/*
 * Keeps opened media assets in one process-wide map keyed by path text, each beside the stat
 * values it was made under. A request stats the file, then under the store's lock gets the kept
 * asset or a new one if those values differ. The duration helpers use the same lookup but read the
 * facts after the store's lock is released, so a slow read holds up only callers wanting facts of
 * the same asset.
 */
#include "Tavlen/media/read/MediaAssetCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <string>

namespace tavlen {

// The lock is held through the load, so threads asking together cause one read and the rest wait
// for it. If loadAsset throws, facts_ stays empty and the next call tries again.
const platform::media::AssetFacts& MediaAsset::facts() const {
    std::lock_guard guard(lock_);
    if (!facts_) facts_ = platform::media::loadAsset(path_);
    return *facts_;
}

namespace MediaAssetCache {
namespace {

struct Entry {
    Identity identity;
    std::shared_ptr<MediaAsset> asset;
    std::uint64_t lastUse = 0;
};

struct Store {
    std::mutex lock;
    std::map<std::string, Entry> entries;
    std::uint64_t tick = 0;
    std::int64_t created = 0;
};

Store& store() {
    static Store* s = new Store();  // lives for the whole run
    return *s;
}

// The caller must hold s.lock. A changed identity overwrites the entry under the same path;
// whoever still shares the old asset keeps it alive.
std::pair<std::shared_ptr<MediaAsset>, bool> lookup(Store& s, const std::filesystem::path& file, const Identity& id) {
    const std::uint64_t t = ++s.tick;
    auto it = s.entries.find(file.string());
    if (it != s.entries.end() && it->second.identity == id) {
        it->second.lastUse = t;
        return {it->second.asset, false};
    }
    auto asset = std::make_shared<MediaAsset>(file);
    ++s.created;
    s.entries[file.string()] = Entry{id, asset, t};
    // One call adds at most one entry, so a single eviction restores the limit: the 257th entry
    // pushes one out. The new entry has the highest tick and is therefore not the one chosen.
    if (s.entries.size() > limit) {
        auto oldest = s.entries.begin();
        for (auto e = s.entries.begin(); e != s.entries.end(); ++e)
            if (e->second.lastUse < oldest->second.lastUse) oldest = e;
        s.entries.erase(oldest);
    }
    return {asset, true};
}

}  // namespace

std::pair<std::shared_ptr<MediaAsset>, bool> asset(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {std::make_shared<MediaAsset>(file), true};  // not kept
    Identity id;
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.device = static_cast<std::int32_t>(st.st_dev);
    id.size = static_cast<std::int64_t>(st.st_size);
    id.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    id.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return asset(file, id);
}

std::pair<std::shared_ptr<MediaAsset>, bool> asset(const std::filesystem::path& file, const Identity& identity) {
    Store& s = store();
    std::lock_guard guard(s.lock);
    return lookup(s, file, identity);
}

double playingDuration(const std::filesystem::path& file) {
    try {
        const double d = asset(file).first->facts().duration;
        return std::isfinite(d) && d > 0 ? d : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

double pictureEnd(const std::filesystem::path& file) {
    const double plays = playingDuration(file);
    try {
        const auto& facts = asset(file).first->facts();
        if (facts.videoTracks.empty()) return plays;
        const auto& v = facts.videoTracks.front();
        if (!std::isfinite(v.start) || !std::isfinite(v.duration) || v.duration <= 0) return plays;
        const double end = v.start + v.duration;
        // A track starting at 0.5 and lasting 9.5 ends at 10: a file playing 12 gives 10, one
        // playing 9 gives 9, and an unknown length (0) leaves 10.
        return plays > 0 ? std::min(end, plays) : end;
    } catch (const std::exception&) {
        return plays;
    }
}

std::size_t count() {
    Store& s = store();
    std::lock_guard guard(s.lock);
    return s.entries.size();
}

std::int64_t created() {
    Store& s = store();
    std::lock_guard guard(s.lock);
    return s.created;
}

}  // namespace MediaAssetCache
}  // namespace tavlen
