#pragma once
// The transcript cache on disk: one file per source, named by the SHA-256 of the source's
// fingerprint, in "Tavlen/Transcripts" of the user's cache folder. Each file is an envelope
// {"checksum", "payload"} around one TranscriptCacheEntry, read back only when intact and made
// under the same settings. The folder is kept under 64 MiB, least recently used files first.
// Nothing here throws: a cache that cannot be read or written only means recognition runs again.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/tracks/TranscriptCacheEntry.h"

namespace tavlen::TranscriptSidecarStore {

inline constexpr std::uintmax_t pruneLimit = 64ull * 1024 * 1024;

// The folder of the cache files.
std::filesystem::path folder();

// "path|bytes|milliseconds": a missing size or duration is read from the file's attributes
// (the duration then becomes "m" + the modification time in seconds); -1 and "-" when unknown.
std::string fingerprint(const std::filesystem::path& url, std::optional<std::int64_t> fileBytes,
                        std::optional<double> duration);

// The cached entry when its file is intact and was made for exactly these values; renews the
// file's last use.
std::optional<TranscriptCacheEntry> load(const std::string& fingerprint, const std::string& localeIdentifier,
                                         const std::string& transcriber, std::int64_t configVersion);
// Replaces the entry's file atomically, then prunes the folder.
void save(const TranscriptCacheEntry& entry);

std::filesystem::path fileURL(const std::string& fingerprint);
// Deletes the least recently modified items of the folder until at most `limit` bytes remain.
void prune(std::uintmax_t limit);
std::string hexString(std::string_view bytes);
std::string sha256(std::string_view bytes);

}  // namespace tavlen::TranscriptSidecarStore
