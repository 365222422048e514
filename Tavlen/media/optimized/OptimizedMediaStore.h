#pragma once
// The on-disk cache of optimized chunks: one folder per source path holding "index.json" and
// the chunk movies. No state in memory but the root override; every operation reads the index
// files afresh. Not thread-safe: callers serialise the operations that change the tree on the
// proxy media-read queue. Qt-free.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

namespace OptimizedMediaStore {

using Clock = std::chrono::system_clock;

struct SourceIdentity {
    std::string path;  // as given, not resolved
    std::uint64_t inode = 0;
    std::uint64_t device = 0;  // Linux dev_t is 64 bits wide
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const SourceIdentity&) const = default;
};

struct ChunkRecord {
    std::string fileName;
    std::int64_t bytes = 0;
    Clock::time_point lastUsed;
    bool operator==(const ChunkRecord&) const = default;
};

struct Index {
    std::int64_t parametersVersion = 0;
    SourceIdentity identity;
    std::map<std::int64_t, ChunkRecord> chunks;
    bool operator==(const Index&) const = default;
};

inline constexpr std::int64_t currentParametersVersion = 2;
inline constexpr std::int64_t defaultCapacityBytes = 10'000'000'000;
inline constexpr std::int64_t minimumCapacityBytes = 250'000'000;
inline constexpr const char* capacitySettingKey = "optimizedMedia.capacityBytes";

// Set, if at all, once at launch before any other operation.
void setRootOverride(std::optional<std::filesystem::path> folder);
std::filesystem::path root();
std::filesystem::path defaultRoot();

std::optional<SourceIdentity> identity(const std::filesystem::path& file);
std::string folderName(const SourceIdentity& identity);
std::filesystem::path folder(const SourceIdentity& identity);
// "chunk-<n>.mov": the only names eviction and pruning ever delete.
std::string chunkFileName(std::int64_t chunk);

// Creates the source folder and names a new "tmp-<uuid>.mov" in it (the file is not made).
std::filesystem::path temporaryURL(const SourceIdentity& identity);

// The "tmp-<UUID>.mov" files that transcoders of a killed run left: regular files (never links)
// directly in a real source folder directly under the root. Listed at launch, before this run
// could start a transcode of its own; the removal checks each again and never throws.
std::vector<std::filesystem::path> leftTemporaries();
void removeLeftTemporaries(const std::vector<std::filesystem::path>& files);

// Moves the finished temporary file into place as chunk n, records it, saves the index and
// evicts down to `capacityBytes`. Throws std::filesystem::filesystem_error when the folder
// cannot be made or the file cannot be moved; the index is then unchanged.
std::filesystem::path commit(std::int64_t chunk, const std::filesystem::path& temporary,
                             const SourceIdentity& identity, Clock::time_point now,
                             std::int64_t capacityBytes);

std::optional<Index> loadIndex(const SourceIdentity& identity);
// The current index of the file; deletes the source folder when its index is stale.
std::optional<Index> validIndex(const std::filesystem::path& source);
void touch(const std::filesystem::path& source, const std::vector<std::int64_t>& chunks, Clock::time_point now);
void save(const Index& index);
std::vector<Index> allIndexes();
std::int64_t usedBytes();

// The capacity from the stored setting: an exact integer, raised to the floor; anything else
// (missing, a text, a fraction) gives the default.
std::int64_t capacityBytes(const std::optional<std::int64_t>& storedInteger);
void enforceCapacity(std::int64_t capacityBytes);
void prune(Clock::time_point now, double unusedDays);
void clearAll();

// The saved form, strict on reading: nothing when a member is missing or of another type.
std::string encode(const Index& index);
std::optional<Index> decode(const std::string& bytes);

}  // namespace OptimizedMediaStore

}  // namespace tavlen
