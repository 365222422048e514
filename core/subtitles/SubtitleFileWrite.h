#pragma once
// File steps of subtitle conversion and export (internal).
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavlen::subtitle_files {

// ".<name>.partial-<UUID>" in the folder of `destination`.
std::filesystem::path partialPath(const std::filesystem::path& destination);
// Whether `entry` is a name partialPath() gives a destination called `name`.
bool isPartialName(std::string_view entry, std::string_view name);
// Removes what writes to `destination` killed midway left in its folder: only its own partial
// names, only stale ones (AtomicFile's sweep). Returns how many went; never throws.
std::size_t removeStalePartials(const std::filesystem::path& destination);
// Creates `path` (failing when it exists) with the bytes, flushed to disk. Throws
// platform::FileError; a half-written file is removed.
void writeNew(const std::filesystem::path& path, std::string_view data);
// Moves `source` to `destination` only when nothing is there; throws platform::FileError when
// the name is taken or the move fails.
void moveWithoutReplacing(const std::filesystem::path& source,
                          const std::filesystem::path& destination);

}  // namespace tavlen::subtitle_files
