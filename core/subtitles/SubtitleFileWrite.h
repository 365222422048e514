#pragma once
// File steps of subtitle conversion and export (internal).
#include <filesystem>
#include <string>
#include <string_view>

namespace tavlen::subtitle_files {

// ".<name>.partial-<UUID>" in the folder of `destination`.
std::filesystem::path partialPath(const std::filesystem::path& destination);
// Creates `path` (failing when it exists) with the bytes, flushed to disk. Throws
// platform::FileError; a half-written file is removed.
void writeNew(const std::filesystem::path& path, std::string_view data);
// Moves `source` to `destination` only when nothing is there; throws platform::FileError when
// the name is taken or the move fails.
void moveWithoutReplacing(const std::filesystem::path& source,
                          const std::filesystem::path& destination);

}  // namespace tavlen::subtitle_files
