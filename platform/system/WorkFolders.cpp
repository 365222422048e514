/*
 * Creates private folders and files for work in progress, and finds and removes those left behind.
 * makePrivate() makes a folder under a root closed to other users, and writePrivateFile() fills a
 * new file. Later left() lists the folders whose names and places match, and removeLeft() deletes
 * from such a list. Both rely on ownWorkFolder(), so only names with a given prefix and an
 * upper-case UUID are touched.
 */
#include "platform/system/WorkFolders.h"

#include "platform/system/Uuid.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform::WorkFolders {

namespace {

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

// A name of one of the prefixes followed by a UUID in its canonical text.
bool workFolderName(const std::string& name, std::initializer_list<std::string_view> prefixes) {
    for (const std::string_view prefix : prefixes) {
        if (!name.starts_with(prefix)) continue;
        const std::string rest = name.substr(prefix.size());
        // fromString() takes either case but toString() writes upper case, so a lower-case UUID is
        // refused here.
        if (const auto id = Uuid::fromString(rest); id && id->toString() == rest) return true;
    }
    return false;
}

// A real folder (not a link to one) named as a work folder, directly inside the resolved root.
bool ownWorkFolder(const fs::path& folder, const fs::path& resolvedRoot, std::initializer_list<std::string_view> prefixes) {
    std::error_code ec;
    if (!workFolderName(folder.filename().string(), prefixes)) return false;
    // symlink_status looks at the entry itself, so a link to a folder is not taken for one.
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return false;
    const fs::path resolved = fs::canonical(folder, ec);
    // The root must already be canonical, as both callers pass it, or the parents would not
    // compare equal.
    return !ec && resolved.parent_path() == resolvedRoot && resolved.filename() == folder.filename();
}

}  // namespace

fs::path makePrivate(const fs::path& root, const std::string& name, const char* what) {
    fs::create_directories(root.parent_path());
    // The root is closed to others from the moment it exists; one an earlier version made
    // open is closed again.
    if (::mkdir(root.c_str(), 0700) != 0) {
        if (errno != EEXIST) throw fs::filesystem_error(what, root, lastError());
        struct stat st {};
        if (::stat(root.c_str(), &st) != 0) throw fs::filesystem_error(what, root, lastError());
        if (!S_ISDIR(st.st_mode)) throw fs::filesystem_error(what, root, std::make_error_code(std::errc::not_a_directory));
        // Only the owner's root is changed, and only if group or others have some access: 0755 &
        // 077 is 055, so it becomes 0700.
        if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) ::chmod(root.c_str(), 0700);
    }
    const fs::path folder = root / name;
    // Unlike the root, the folder must not exist yet: a taken name throws, so the caller gets a
    // new, empty folder.
    if (::mkdir(folder.c_str(), 0700) != 0) throw fs::filesystem_error(what, folder, lastError());
    return folder;
}

void writePrivateFile(const fs::path& file, std::string_view bytes) {
    // O_EXCL makes an existing file an error, so nothing is overwritten.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw fs::filesystem_error("Could not write the file", file, lastError());
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The error is taken before close(), which could change errno.
            const std::error_code error = n < 0 ? lastError() : std::make_error_code(std::errc::io_error);
            ::close(fd);
            throw fs::filesystem_error("Could not write the file", file, error);
        }
        written += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only on closing.
    if (::close(fd) != 0) throw fs::filesystem_error("Could not write the file", file, lastError());
}

std::vector<fs::path> left(const fs::path& root, std::initializer_list<std::string_view> prefixes) {
    std::vector<fs::path> out;
    std::error_code ec;
    const fs::path resolvedRoot = fs::canonical(root, ec);
    // A root that doesn't exist simply has nothing left in it.
    if (ec) return out;
    for (fs::directory_iterator it(resolvedRoot, ec), end; !ec && it != end; it.increment(ec))
        if (ownWorkFolder(it->path(), resolvedRoot, prefixes)) out.push_back(it->path());
    return out;
}

void removeLeft(const std::vector<fs::path>& folders, const fs::path& root, std::initializer_list<std::string_view> prefixes) {
    std::error_code ec;
    const fs::path resolvedRoot = fs::canonical(root, ec);
    if (ec) return;
    for (const fs::path& folder : folders) {
        // Each folder is checked again, since it may have changed after it was listed.
        if (!ownWorkFolder(folder, resolvedRoot, prefixes)) continue;
        fs::remove_all(folder, ec);
    }
}

}  // namespace platform::WorkFolders
