#include "platform/system/RegularFile.h"

#include "platform/system/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform::RegularFile {

namespace {

std::string errorText(int error) { return std::string(std::strerror(error)) + "."; }

std::optional<std::string> kindProblem(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return std::nullopt;
    if (S_ISDIR(st.st_mode)) return "it is a folder.";
    if (S_ISFIFO(st.st_mode)) return "it is a pipe, not a regular file.";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device, not a regular file.";
    if (S_ISSOCK(st.st_mode)) return "it is a socket, not a regular file.";
    return "it is not a regular file.";
}

// The kernel's own file systems: their files look regular but are written as they are read.
bool systemFileSystem(const struct statfs& fs) {
    switch (static_cast<unsigned long>(fs.f_type)) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case SELINUX_MAGIC:
        case SMACK_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case BPF_FS_MAGIC:
        case EFIVARFS_MAGIC:
        case PSTOREFS_MAGIC:
        case BINFMTFS_MAGIC:
        case NSFS_MAGIC: return true;
        default: return false;
    }
}

const char* const kSystemFile = "it is a file the system makes up as it is read (under /proc or /sys), not a saved file.";

std::string shownName(const std::filesystem::path& path) {
    const std::filesystem::path clean = path.has_filename() ? path : path.parent_path();
    return clean.filename().string();
}

// The check of problem() on a descriptor that is already open.
std::optional<std::string> problemOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errorText(errno);
    if (auto why = kindProblem(st)) return why;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) == 0 && systemFileSystem(fs)) return std::string(kSystemFile);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> problem(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errorText(errno);
    if (auto why = kindProblem(st)) return why;
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) == 0 && systemFileSystem(fs)) return std::string(kSystemFile);
    return std::nullopt;
}

int openForReading(const std::filesystem::path& path) {
    auto fail = [&](const std::string& why) -> FileError {
        return FileError("Could not read “" + shownName(path) + "”: " + why);
    };
    // Checked before the open too: opening some devices does something by itself.
    if (auto why = problem(path)) throw fail(*why);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw fail(errorText(errno));
    if (auto why = problemOf(fd)) {
        ::close(fd);
        throw fail(*why);
    }
    // Reads of a regular file never wait anyway; the flag is cleared so nothing depends on it.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace platform::RegularFile
