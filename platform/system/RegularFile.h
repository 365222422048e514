#pragma once
// The one check before a reader opens a file that came from outside (a clip, a picture, a
// document, a subtitle or a project file): it must be a regular file on a disk. A pipe (FIFO)
// blocks open() until someone opens it for writing, holding a worker thread for ever; a device
// may never end, or act on being opened; a file of /proc or /sys is made up by the system as it
// is read and is no saved file. A link is followed: a link to a regular file is that file.
#include <filesystem>
#include <optional>
#include <string>

namespace platform::RegularFile {

// Why `path` may not be read, as the end of a sentence ("it is a folder."), or nothing when
// it is a regular file. The file is never opened, so the check can't block on a pipe.
std::optional<std::string> problem(const std::filesystem::path& path);

// Opens `path` for reading without waiting on a pipe or a device and checks it on the
// descriptor, so a file swapped for a pipe after problem() can't block either. The caller
// closes the descriptor. Throws platform::FileError "Could not read “name”: reason".
int openForReading(const std::filesystem::path& path);

}  // namespace platform::RegularFile
