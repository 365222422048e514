#pragma once
// Atomic document writes: the bytes go to a temporary file in the destination folder, are
// flushed to disk and then renamed over the destination, so a reader sees the old file or
// the new one, never a half-written one.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace AtomicFile {

// Writes `data` to `dest` atomically. `tempMarker` names the temporary file
// (".partial-" by default). Throws FileError with a readable reason.
void write(const std::filesystem::path& dest, std::string_view data,
           std::string_view tempMarker = ".partial-");

// Like write(), for a file that only this user may read (a secret): the temporary file is made
// 0600 and the file ends 0600 whatever the file it replaces allowed.
void writeOwnerOnly(const std::filesystem::path& dest, std::string_view data);

// The file that `path` names once every symbolic link at its end is followed, also when the
// last link leads nowhere yet; `path` itself when it is no link. Throws FileError on a loop.
std::filesystem::path linkTarget(const std::filesystem::path& path);

// Like write(), for a file that another program owns: a symbolic link at `dest` is followed and
// the file it leads to is replaced (the link stays a link), keeping that file's permission bits,
// owner and group. A file whose owner or group cannot be kept is left as it was (FileError).
// Returns the path written.
std::filesystem::path writeThroughLinks(const std::filesystem::path& dest, std::string_view data);

// A unique temporary path in `folder`, "<marker><random>-<name>". Nothing is created.
std::filesystem::path temporaryPath(const std::filesystem::path& folder, std::string_view name,
                                    std::string_view tempMarker = ".partial-");

// How long a temporary file must have lain untouched before a sweep takes it for one a killed
// writer left: a live write renews the file's time with every write (and this module's writes
// hold its lock as well).
inline constexpr std::chrono::seconds kStaleTemporaryAge{10};

// Removes the temporary files that writes of `dest` left behind when they were killed:
// only names this module gives `dest` ("<marker><8 hex digits>-<name>"), only regular files
// of this user older than `minimumAge`, and only when no live write holds the file's lock.
// Returns how many were removed; never throws.
std::size_t removeStaleTemporaries(const std::filesystem::path& dest, std::chrono::seconds minimumAge,
                                   std::string_view tempMarker = ".partial-");

// Whether the folder entry `entry` is a temporary name that a writer gives the file `name`.
using TemporaryNameTest = bool (*)(std::string_view entry, std::string_view name);
// The same sweep for temporaries that another writer names: the entries beside `dest` that
// `isTemporary` accepts for `dest`'s name, under the same conditions.
std::size_t removeStaleTemporaries(const std::filesystem::path& dest, std::chrono::seconds minimumAge,
                                   TemporaryNameTest isTemporary);

// Moves `source` over `dest` atomically. Across file systems the source is first copied to a
// temporary name in the destination folder. Throws FileError.
void moveIntoPlace(const std::filesystem::path& source, const std::filesystem::path& dest);

// Reads a whole regular file; anything else (a folder, a pipe, a device, a file of /proc) is
// refused before it is opened (RegularFile.h). Throws FileError.
std::string read(const std::filesystem::path& path);

}  // namespace AtomicFile
}  // namespace platform
