/*
 * Replaces, moves and reads whole files, and sweeps up temporaries that killed writers left. Both
 * writers follow one order: create a temporary beside the destination, lock it, set its
 * permissions, write, fsync, rename, then fsync the folder. Flushing before the rename keeps a
 * crash from leaving the final name on unwritten data, and staying in one folder lets rename
 * replace the file in a single step. The lock ties writers to sweeps: a sweep deletes only a file
 * whose lock it can take. Nothing is kept in memory between calls.
 */
#include "platform/system/AtomicFile.h"

#include "platform/system/WriteFully.h"
#include "platform/system/HugePages.h"
#include "platform/system/RegularFile.h"
#include "platform/system/Uuid.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform::AtomicFile {

static std::string reason(int err) { return std::strerror(err); }

// The eight characters cut from the UUID must match kStem in isTemporaryName, or the sweep would
// stop recognising these files. With the default marker and the name a.txt, a result looks like
// .partial-1a2b3c4d-a.txt.
fs::path temporaryPath(const fs::path& folder, std::string_view name, std::string_view marker) {
    std::string stem = Uuid::random().toString().substr(0, 8);
    return folder / (std::string(marker) + stem + "-" + std::string(name));
}

// A rename changes the folder, not the file, so the folder needs its own fsync for the new name to
// survive a power loss. Failures are ignored because the file is already in place by then.
static void syncFolder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The error names `shown`, the destination the caller knows, rather than the temporary that is
// really being written.
static void writeAll(int fd, std::string_view data, const fs::path& shown) {
    if (const int err = writeFully(fd, data.data(), data.size()); err != 0)
        throw FileError("Could not write " + shown.string() + ": " + reason(err));
}

// The write of write() and writeOwnerOnly(): a file that is replaced keeps its permissions,
// unless `ownerOnly`, which makes the file (and its temporary) 0600 from its creation on.
static void writeFile(const fs::path& dest, std::string_view data, std::string_view marker, bool ownerOnly) {
    fs::path folder = dest.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw FileError("The folder " + folder.string() + " does not exist.");
    // Checked up front for a clear message; otherwise the rename would fail only after all the
    // data had been written.
    if (fs::is_directory(dest, ec))
        throw FileError(dest.string() + " is a folder.");
    fs::path temp = temporaryPath(folder, dest.filename().string(), marker);
    // O_EXCL makes a name that already exists an error, so another writer's temporary is never
    // opened or truncated.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0644);
    if (fd < 0) throw FileError("Could not write " + dest.string() + ": " + reason(errno));
    // Held until the file is renamed or closed: a cleanup that can take the lock knows the
    // writer is gone. The kernel drops it when a killed writer's process ends.
    ::flock(fd, LOCK_EX | LOCK_NB);
    try {
        // Keep the permissions of a file that is replaced.
        struct stat st {};
        // The mode given to open is reduced by the umask, while fchmod sets the bits exactly. When
        // there is no file to replace, stat fails and the new one keeps 0644 less the umask.
        if (ownerOnly) {
            if (::fchmod(fd, 0600) != 0) throw FileError("Could not write " + dest.string() + ": " + reason(errno));
        } else if (::stat(dest.c_str(), &st) == 0) {
            ::fchmod(fd, st.st_mode & 07777);
        }
        writeAll(fd, data, dest);
        if (::fsync(fd) != 0) throw FileError("Could not write " + dest.string() + ": " + reason(errno));
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    ::close(fd);
    if (::rename(temp.c_str(), dest.c_str()) != 0) {
        // Saved before unlink, which may overwrite errno.
        int err = errno;
        ::unlink(temp.c_str());
        throw FileError("Could not write " + dest.string() + ": " + reason(err));
    }
    syncFolder(folder);
}

void write(const fs::path& dest, std::string_view data, std::string_view marker) {
    writeFile(dest, data, marker, false);
}

void writeOwnerOnly(const fs::path& dest, std::string_view data) { writeFile(dest, data, ".partial-", true); }

fs::path linkTarget(const fs::path& path) {
    fs::path at = path;
    // The kernel's own bound on the links one lookup follows.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        // A path that does not exist is not a symlink either, so a dangling link ends here with
        // the missing target as the result.
        if (!fs::is_symlink(fs::symlink_status(at, ec))) return at;
        const fs::path next = fs::read_symlink(at, ec);
        if (ec) throw FileError("Could not read the link " + at.string() + ": " + ec.message());
        // A relative link counts from the folder that holds it, not from the current one: /a/link
        // pointing to ../b/x becomes /a/../b/x.
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    throw FileError("Could not follow the links at " + path.string() + ": " + reason(ELOOP));
}

fs::path writeThroughLinks(const fs::path& dest, std::string_view data) {
    const fs::path target = linkTarget(dest);
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw FileError("The folder " + folder.string() + " does not exist.");
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode)) throw FileError(target.string() + " is a folder.");
    // Made beside the target, not beside the link, which may be on another file system where
    // rename could not reach the target.
    const fs::path temp = temporaryPath(folder, target.filename().string());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw FileError("Could not write " + target.string() + ": " + reason(errno));
    ::flock(fd, LOCK_EX | LOCK_NB);
    try {
        if (replacing) {
            struct stat made {};
            ::fstat(fd, &made);
            // The temporary starts with this process's owner and group. Changing them usually
            // needs privileges, so fchown runs only when they differ, and a refusal gives up
            // before the target is touched.
            if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
                throw FileError("Could not keep the owner of " + target.string() + ": " + reason(errno));
            // After the owner: changing it may clear the set-id bits.
            if (::fchmod(fd, old.st_mode & 07777) != 0)
                throw FileError("Could not keep the permissions of " + target.string() + ": " + reason(errno));
        }
        writeAll(fd, data, target);
        if (::fsync(fd) != 0) throw FileError("Could not write " + target.string() + ": " + reason(errno));
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    ::close(fd);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        throw FileError("Could not write " + target.string() + ": " + reason(err));
    }
    syncFolder(folder);
    return target;
}

static bool isTemporaryName(std::string_view entry, std::string_view name, std::string_view marker) {
    constexpr std::size_t kStem = 8;
    // The exact length comes first, which keeps every later substr and index in range. For
    // .partial- and a.txt it is 9 + 8 + 1 + 5 = 23.
    if (entry.size() != marker.size() + kStem + 1 + name.size()) return false;
    if (entry.substr(0, marker.size()) != marker) return false;
    for (char c : entry.substr(marker.size(), kStem))
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return entry[marker.size() + kStem] == '-' && entry.substr(marker.size() + kStem + 1) == name;
}

// Shared by both removeStaleTemporaries overloads, which differ only in the name test. Errors end
// the sweep or skip an entry, and the count covers only files really unlinked.
template <typename NameTest>
static std::size_t sweepTemporaries(const fs::path& dest, std::chrono::seconds minimumAge, const NameTest& isTemporary) {
    const std::string name = dest.filename().string();
    if (name.empty()) return 0;
    fs::path folder = dest.parent_path().empty() ? fs::path(".") : dest.parent_path();
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return 0;
    const std::time_t now = std::time(nullptr);
    std::size_t removed = 0;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string entry = it->path().filename().string();
        if (!isTemporary(entry, name)) continue;
        // O_NONBLOCK keeps a pipe with a matching name from blocking the open, and O_NOFOLLOW
        // refuses a symlink. The checks below then use the descriptor, so they describe the file
        // that was opened.
        int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // The lock is tried last, so files that fail the other tests are never locked. With a
        // minimum age of 10, a file changed 9 seconds ago stays. Once taken, the lock is held past
        // the unlink until close.
        bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                     now - st.st_mtime >= minimumAge.count() && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (stale && ::unlink(it->path().c_str()) == 0) ++removed;
        ::close(fd);
    }
    return removed;
}

std::size_t removeStaleTemporaries(const fs::path& dest, std::chrono::seconds minimumAge, std::string_view marker) {
    // An empty marker would match any entry named with eight hex digits, a dash and the name,
    // which may be a user's own file.
    if (marker.empty()) return 0;
    return sweepTemporaries(dest, minimumAge, [marker](std::string_view entry, std::string_view name) {
        return isTemporaryName(entry, name, marker);
    });
}

std::size_t removeStaleTemporaries(const fs::path& dest, std::chrono::seconds minimumAge, TemporaryNameTest isTemporary) {
    if (!isTemporary) return 0;
    return sweepTemporaries(dest, minimumAge, isTemporary);
}

// Copies `source` into the new file `temp` and flushes it to disk. Gives 0, or the errno of
// the first step that failed: the reason is taken where it happened, so a later clean-up
// cannot replace it (a full disk reads as one, not as "Success").
static int copyFlushed(const fs::path& source, const fs::path& temp) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        const int err = errno;
        ::close(in);
        return err;
    }
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return err;
    }
    // Held until the copy is renamed or closed, as write() holds its temporary file.
    ::flock(out, LOCK_EX | LOCK_NB);
    int err = 0;
    bool plain = false;  // sendfile refused these files: read and write instead
    for (;;) {
        ssize_t n = -1;
        if (!plain) {
            // With a null offset sendfile advances the position of `in`, so a switch to read and
            // write carries on where it stopped. One call moves at most 1 GiB; the loop runs until
            // a call gives 0.
            n = ::sendfile(out, in, nullptr, std::size_t{1} << 30);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                plain = true;
                continue;
            }
        } else {
            char buffer[1 << 16];
            n = ::read(in, buffer, sizeof buffer);
            // writeFully returns its error instead of leaving it to errno, so this leaves the loop
            // before the errno check below.
            if (n > 0 && (err = writeFully(out, buffer, static_cast<std::size_t>(n))) != 0) break;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (n == 0) break;
    }
    if (err == 0 && ::fsync(out) != 0) err = errno;
    // A close can report a late write error; it counts only when no earlier step failed, so the
    // first reason is kept.
    if (::close(out) != 0 && err == 0) err = errno;
    ::close(in);
    return err;
}

void moveIntoPlace(const fs::path& source, const fs::path& dest) {
    if (::rename(source.c_str(), dest.c_str()) == 0) {
        syncFolder(dest.parent_path());
        return;
    }
    const int renameError = errno;
    auto failure = [&](int err) {
        return FileError("Could not move " + source.string() + " to " + dest.string() + ": " + reason(err));
    };
    // Only EXDEV, a move between file systems, can be solved by copying; any other error would
    // remain.
    if (renameError != EXDEV) throw failure(renameError);
    fs::path folder = dest.parent_path().empty() ? fs::path(".") : dest.parent_path();
    fs::path temp = temporaryPath(folder, dest.filename().string());
    std::error_code ignored;
    if (const int err = copyFlushed(source, temp); err != 0) {
        fs::remove(temp, ignored);
        throw failure(err);
    }
    if (::rename(temp.c_str(), dest.c_str()) != 0) {
        const int err = errno;
        fs::remove(temp, ignored);
        throw failure(err);
    }
    syncFolder(folder);
    // The source goes last, once the copy is in place and flushed. If it cannot be removed, the
    // move still counts as done and both files exist.
    fs::remove(source, ignored);
}

std::string read(const fs::path& path) {
    // A pipe or a device named like a document can't hold the reading thread.
    const int fd = RegularFile::openForReading(path);
    // Sized once from the file's length, then read straight into the string; a file that
    // grows meanwhile is read to its end all the same.
    std::string data;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        // Reserving first gives preferHugePages the final buffer before resize fills it with
        // zeros.
        data.reserve(static_cast<std::size_t>(st.st_size));
        preferHugePages(data.data(), data.capacity());
        data.resize(static_cast<std::size_t>(st.st_size));
    }
    std::size_t used = 0;
    char more[65536];
    for (;;) {
        // Once the expected length is filled, reads go to `more` and are appended, keeping
        // data.size() equal to `used`. A file of 100 bytes that grows to 150 gives 100 directly,
        // then 50 appended, then 0 at the end.
        const bool intoData = used < data.size();
        const ssize_t n = intoData ? ::read(fd, data.data() + used, data.size() - used)
                                   : ::read(fd, more, sizeof more);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            throw FileError("Could not read “" + path.filename().string() + "”: " + reason(error) + ".");
        }
        if (n == 0) break;
        if (!intoData) data.append(more, static_cast<std::size_t>(n));
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Cuts off the zeros left over when the file turned out shorter than fstat reported.
    data.resize(used);
    return data;
}

}  // namespace platform::AtomicFile
