#include "platform/secret/SecretFile.h"

#include "platform/system/AtomicFile.h"
#include "platform/text/Utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform::secret::SecretFile {

namespace {

// Only a regular file of this user, not a link, and no larger than a secret can be.
bool acceptable(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size >= 0 &&
           static_cast<std::uintmax_t>(st.st_size) <= kMostSecretBytes;
}

// The folder of the file, 0700: made when missing, tightened when it exists; a link or
// another user's folder is refused.
bool privateFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    return (st.st_mode & 07777) == 0700 || ::chmod(folder.c_str(), 0700) == 0;
}

}  // namespace

SecretRead read(const fs::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? SecretRead::missing() : SecretRead::failed(kStatusFileUnreadable);
    }
    if (!acceptable(st)) return SecretRead::failed(kStatusFileRefused);
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return SecretRead::failed(kStatusFileUnreadable);
    // Checked again on what was opened: the name may have been swapped since.
    if (::fstat(fd, &st) != 0 || !acceptable(st)) {
        ::close(fd);
        return SecretRead::failed(kStatusFileRefused);
    }
    std::string data(kMostSecretBytes + 1, '\0');
    std::size_t have = 0;
    while (have < data.size()) {
        const ssize_t n = ::read(fd, data.data() + have, data.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return SecretRead::failed(kStatusFileUnreadable);
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (have > kMostSecretBytes) return SecretRead::failed(kStatusFileRefused);
    data.resize(have);
    if (data.empty() || !text::utf8::isValid(data)) return SecretRead::missing();
    return SecretRead::found(std::move(data));
}

std::int32_t store(const fs::path& file, std::string_view secret) {
    if (!privateFolder(file.parent_path())) return kStatusFileUnwritable;
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return kStatusFileRefused;
    try {
        AtomicFile::writeOwnerOnly(file, secret);
    } catch (const FileError&) {
        return kStatusFileUnwritable;
    }
    // A writer killed half-way may have left its temporary copy of a secret behind.
    AtomicFile::removeStaleTemporaries(file, AtomicFile::kStaleTemporaryAge);
    return 0;
}

std::int32_t remove(const fs::path& file) {
    AtomicFile::removeStaleTemporaries(file, AtomicFile::kStaleTemporaryAge);
    if (::unlink(file.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) return 0;
    return kStatusFileUnwritable;
}

}  // namespace platform::secret::SecretFile
