/*
 * Asks statvfs for the free space of a folder's volume and turns it into a signed byte count.
 */
#include "platform/system/VolumeCapacity.h"

#include <cerrno>
#include <climits>
#include <limits>
#include <sys/statvfs.h>

namespace platform {

std::optional<std::int64_t> availableCapacity(const std::string& folder) {
    // c_str() would end at an embedded NUL and measure a different folder.
    if (folder.empty() || folder.size() >= PATH_MAX || folder.find('\0') != std::string::npos) return std::nullopt;
    struct statvfs facts {};
    int rc;
    do {
        rc = ::statvfs(folder.c_str(), &facts);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return std::nullopt;
    // f_bavail counts fragments of f_frsize bytes (f_bsize is only the preferred I/O size).
    const unsigned long long blockSize = facts.f_frsize != 0 ? facts.f_frsize : facts.f_bsize;
    unsigned long long bytes = 0;
    // 1000 free blocks of 4096 bytes give 4096000; a product too large for either type is capped
    // at the signed maximum.
    if (__builtin_mul_overflow(static_cast<unsigned long long>(facts.f_bavail), blockSize, &bytes) ||
        bytes > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(bytes);
}

}  // namespace platform
