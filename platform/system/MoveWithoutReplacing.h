#pragma once
// Moves a finished file to its name in one step, never over a file that is already there (one
// that appeared after the name was chosen included).
#include <filesystem>
#include <system_error>

namespace platform {

// renameat2 with RENAME_NOREPLACE; where the file system lacks it, a hard link, which fails on
// a taken name too, and then the source goes. Nothing on success; the system's error otherwise
// (EEXIST when the name is taken), with the source left where it was.
std::error_code moveWithoutReplacing(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace platform
