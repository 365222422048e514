/*
 * Wraps the POSIX calls that bring a finished recording from its temporary name to its final one.
 * The commit checks for names with lstat, takes an identity to decide between a replacement and a
 * plain move, then calls one of the two. The queries report failure through their return value,
 * while the operations that change the disk throw platform::FileError. The class holds no state,
 * so one shared instance serves its callers.
 */
#include "Tavlen/editor/workspace/recording/ScreenRecordingFileManager.h"

#include "Tavlen/editor/workspace/recording/ScreenRecordingMessages.h"
#include "model/project/Localized.h"
#include "platform/system/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlen {
namespace {

// Takes the error number as an argument because building the name and the text can change errno
// before it is read.
[[noreturn]] void throwMoveError(const std::string& to, int error) {
    const std::string name = std::filesystem::path(to).filename().string();
    throw platform::FileError(
        fillPlaceholders(localized("The recording couldn’t be moved to “%@”: %@"), {name, std::strerror(error)}));
}

}  // namespace

bool ScreenRecordingFileManager::fileExists(const std::string& path) const {
    struct stat st {};
    // lstat looks at a link itself, so a link whose target is gone still counts as taken.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

std::optional<ScreenRecordingFileIdentity> ScreenRecordingFileManager::identity(const std::string& path) const {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
    // Size and time are kept beside device and inode because a file rewritten in place keeps its
    // inode. The time is one number: 2 s and 5 ns give 2,000,000,005.
    return ScreenRecordingFileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                                       static_cast<std::int64_t>(st.st_size),
                                       static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                                           static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

void ScreenRecordingFileManager::moveItem(const std::string& from, const std::string& to) {
    // A file that appeared at the target since its name was chosen is never overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    // Saved at once, since the calls below overwrite errno.
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the no-replace rename: a hard link fails on a taken name too.
        if (::link(from.c_str(), to.c_str()) == 0) {
            // Between link and unlink the file has both names. If the old one can't be removed,
            // the new one is taken back, so a failed move leaves the recording under its temporary
            // name.
            if (::unlink(from.c_str()) != 0) {
                error = errno;
                ::unlink(to.c_str());
                throwMoveError(to, error);
            }
            return;
        }
        // A taken name gives EEXIST here, which skips the rename below and is thrown at the end.
        error = errno;
        if (error == EPERM || error == EOPNOTSUPP) {
            // Nor hard links (FAT, some network shares): look, then rename. Only a file
            // appearing in between could still be lost there.
            struct stat st {};
            if (::lstat(to.c_str(), &st) == 0) throwMoveError(to, EEXIST);
            if (::rename(from.c_str(), to.c_str()) == 0) return;
            error = errno;
        }
    }
    throwMoveError(to, error);
}

void ScreenRecordingFileManager::replaceItem(const std::string& existing, const std::string& with) {
    // rename swaps the file in one step, so `existing` names either the old file or the new one.
    // Both paths must be on one file system.
    if (::rename(with.c_str(), existing.c_str()) != 0) throwMoveError(existing, errno);
}

void ScreenRecordingFileManager::removeItem(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        const int error = errno;
        // Carries the bare path and system text, not a localized sentence; the commit swallows
        // this error for an unusable microphone file.
        throw platform::FileError(path + ": " + std::strerror(error));
    }
}

ScreenRecordingFileManager& ScreenRecordingFileManager::standard() {
    // Built on first use and shared from then on; the commit uses it unless given another manager.
    static ScreenRecordingFileManager manager;
    return manager;
}

}  // namespace tavlen
